// The fixed vocabulary of the installer window: its screens, the messages its workers post,
// the ids of its child controls, its colours and the texts it shows.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvanta::setup {

enum class SetupScreen : std::uint8_t {
  Progress = 0,
  SavedIdentity = 1,
  IdentityForm = 2,
  Busy = 3,
  Failed = 4,
};

// Posted by the workers (WM_APP + n). A wParam payload is a heap object owned by the receiver.
inline constexpr unsigned WM_SETUP_STEP = 0x8001;         // wParam step, lParam 1 = finished
inline constexpr unsigned WM_SETUP_FILES_READY = 0x8002;  // wParam FilesReady*
inline constexpr unsigned WM_SETUP_FAILED = 0x8003;       // wParam std::string* user message
inline constexpr unsigned WM_SETUP_DONE = 0x8004;
inline constexpr unsigned WM_SETUP_SAVE_FAILED = 0x8005;  // wParam std::string* user message

inline constexpr int ID_NAME_EDIT = 1;
inline constexpr int ID_PASSWORD_EDIT = 2;
inline constexpr int ID_REPEAT_EDIT = 3;
inline constexpr int ID_PRIMARY_BUTTON = 1001;
inline constexpr int ID_SECONDARY_BUTTON = 1002;

inline constexpr wchar_t SETUP_MUTEX_NAME[] = L"Local\\KorvantaSetup";
inline constexpr wchar_t SETUP_WINDOW_CLASS[] = L"KorvantaSetupPencere";
inline constexpr wchar_t SETUP_WINDOW_TITLE[] = L"Korvanta Kurulum";

// COLORREF values (0x00BBGGRR).
inline constexpr std::uint32_t COLOUR_BACKGROUND = 0xF6EEE8;
inline constexpr std::uint32_t COLOUR_TEXT = 0x432012;
inline constexpr std::uint32_t COLOUR_SECONDARY_TEXT = 0x967A6A;
inline constexpr std::uint32_t COLOUR_BORDER = 0xB08F7A;
inline constexpr std::uint32_t COLOUR_ACCENT = 0xFD722C;
inline constexpr std::uint32_t COLOUR_DONE = 0x578A16;
inline constexpr std::uint32_t COLOUR_ERROR = 0x4D3FC6;
inline constexpr std::uint32_t COLOUR_FILL = 0xFFFFFF;
inline constexpr std::uint32_t COLOUR_BUSY_FILL = 0xEEE3DD;

inline constexpr std::string_view TEXT_OPEN_FAILED = "Kurulum penceresi açılamadı.";
// A second installer that finds the first one's mutex but no window.
inline constexpr std::string_view TEXT_PREVIOUS_STILL_RUNNING =
    "Önceki Korvanta kurulumu henüz bitmedi. Birazdan tekrar deneyin.";
// Shown by Windows while the install keeps a logoff or shutdown waiting.
inline constexpr std::string_view TEXT_SHUTDOWN_BLOCKED =
    "Korvanta kuruluyor. Kurulum bitene kadar bekleyin.";
inline constexpr std::string_view TEXT_PRODUCT = "Korvanta";
inline constexpr std::string_view TEXT_TITLE_PROGRESS = "Kurulum";
inline constexpr std::string_view TEXT_TITLE_FAILED = "Kurulum tamamlanamadı";
inline constexpr std::string_view TEXT_TITLE_IDENTITY = "Cihazınız";
inline constexpr std::string_view LABEL_SAVE = "Kaydet ve aç";
inline constexpr std::string_view LABEL_YES = "Evet";
inline constexpr std::string_view LABEL_CLOSE = "Kapat";
inline constexpr std::string_view LABEL_SAVING = "Kaydediliyor";
inline constexpr std::string_view LABEL_OPENING = "Açılıyor";
inline constexpr std::string_view LABEL_KEEP = "Eski bilgiler ile devam et";
inline constexpr std::string_view LABEL_BACK = "Geri";
inline constexpr std::string_view CAPTION_NAME = "Cihaz adı";
inline constexpr std::string_view CAPTION_PASSWORD = "Bağlantı şifresi";
inline constexpr std::string_view CAPTION_REPEAT = "Şifre tekrar";
inline constexpr std::string_view TEXT_HINT = "Bu şifre ile cihazınıza onaysız bağlanılır.";
inline constexpr std::string_view TEXT_SAVED_NAME_CAPTION = "Kayıtlı cihaz adı";
inline constexpr std::string_view TEXT_SAVED_QUESTION = "Yeni ad ve şifre girmek ister misiniz?";
inline constexpr std::string_view TEXT_SAVE_FAILED =
    "Cihaz adı veya bağlantı şifresi kaydedilemedi. Tekrar deneyin.";

}  // namespace korvanta::setup
