#include "main/user_message.h"

#include <windows.h>

#include <string_view>

#include "core/text.h"

namespace korvanta::setup {

namespace {

constexpr wchar_t FAILURE_BOX_CAPTION[] = L"Korvanta";

struct MessageRule {
  std::string_view key;
  std::string_view message;
  bool append_top_text;
};

// Order matters: the first key contained in the top text wins.
constexpr MessageRule MESSAGE_RULES[] = {
    // The installer's own bytes are damaged (guncelle/staged_replace.h PAYLOAD_DAMAGED): no
    // second run of the same file can help, only a new download.
    {"kurulum dosyasi bozuk",
     "Kurulum dosyası bozuk. Korvanta kurulumunu yeniden indirip tekrar çalıştırın.", false},
    {"reboot-gerekli", "Korvanta kurulumu için bilgisayarı yeniden başlatmanız gerekiyor.", false},
    {"Korvanta disi kilit", "Başka bir program kurulum dosyalarını kilitliyor. ", true},
    {"eski surecler", "Açık Korvanta kapatılamadı. Kurulumu tekrar çalıştırın.", false},
    {"hizmet", "Sistem hizmeti başlatılamadı. Kurulumu tekrar çalıştırın.", false},
    {"agent", "Sistem hizmeti başlatılamadı. Kurulumu tekrar çalıştırın.", false},
    {"acilis", "Açılış kaydı yazılamadı. Kurulumu tekrar çalıştırın.", false},
};

constexpr std::string_view GENERIC_MESSAGE =
    "Korvanta kurulumu tamamlanamadı. Ayrıntı C:\\Program Files\\Korvanta\\setup.log dosyasında.";

}  // namespace

std::string user_message(const Failure& failure) {
  const std::string& top = failure.top_text();
  for (const MessageRule& rule : MESSAGE_RULES) {
    if (top.find(rule.key) == std::string::npos) continue;
    std::string message(rule.message);
    if (rule.append_top_text) message += top;
    return message;
  }
  return std::string(GENERIC_MESSAGE);
}

void show_failure_box(const std::string& text) {
  MessageBoxW(nullptr, widen(text).c_str(), FAILURE_BOX_CAPTION, MB_OK | MB_ICONERROR);
}

}  // namespace korvanta::setup
