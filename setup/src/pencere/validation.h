// The identity form's rules, with no window involved: the device name as it is shown while it
// is typed (with where the caret goes), and the checks a name and a password pass before they
// are saved. Lengths count characters (Unicode scalar values), never bytes.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::setup {

inline constexpr std::size_t DEVICE_NAME_MAX_CHARS = 64;
inline constexpr std::size_t PASSWORD_MIN_CHARS = 4;

inline constexpr std::string_view ERROR_NAME_REQUIRED = "Cihaz adı gerekli.";
inline constexpr std::string_view ERROR_NAME_TOO_LONG = "Cihaz adı çok uzun.";
inline constexpr std::string_view ERROR_PASSWORD_REQUIRED = "Bağlantı şifresi gerekli.";
inline constexpr std::string_view ERROR_PASSWORD_TOO_SHORT = "Bağlantı şifresi en az 4 karakter olmalı.";
inline constexpr std::string_view ERROR_REPEAT_MISMATCH = "Şifre tekrarı eşleşmiyor.";

// A copy of a password that overwrites its bytes when it goes away.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : text_(text) {}
  ~SecretText() { wipe(); }
  SecretText(SecretText&& other) noexcept : text_(other.text_) { other.wipe(); }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      wipe();
      text_ = other.text_;
      other.wipe();
    }
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  const std::string& text() const { return text_; }
  void wipe();

 private:
  std::string text_;
};

// Overwrites every byte a string holds (its whole capacity), then empties it.
void wipe_text(std::string& text);
void wipe_text(std::wstring& text);

// The number of Unicode scalar values in UTF-8 text (an invalid byte counts as one).
std::size_t char_count(std::string_view utf8);

// The trimmed name, or the form's message for it.
std::expected<std::string, std::string_view> validate_device_name(std::string_view name);

// The trimmed new password, none when both fields are empty and a password is optional, or
// the form's message for them.
std::expected<std::optional<SecretText>, std::string_view> validate_password(
    std::string_view password, std::string_view repeat, bool password_optional);

// The name field after a change: its normalized text and the caret behind as many characters as
// the normalization of the text before the old caret has. None when the text is already normal.
struct NormalizedNameEdit {
  std::wstring text;
  std::size_t caret = 0;
  friend bool operator==(const NormalizedNameEdit&, const NormalizedNameEdit&) = default;
};
std::optional<NormalizedNameEdit> normalize_name_edit(std::wstring_view text,
                                                      std::size_t selection_end);

}  // namespace korvanta::setup
