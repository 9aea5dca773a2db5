#include "pencere/validation.h"

#include <windows.h>

#include <algorithm>

#include "config/unicode_text.h"
#include "core/text.h"
#include "lib/device_name.h"

namespace korvanta::setup {

void wipe_text(std::string& text) {
  if (text.capacity() > 0) SecureZeroMemory(text.data(), text.capacity());
  text.clear();
}

void wipe_text(std::wstring& text) {
  if (text.capacity() > 0) SecureZeroMemory(text.data(), text.capacity() * sizeof(wchar_t));
  text.clear();
}

void SecretText::wipe() { wipe_text(text_); }

std::size_t char_count(std::string_view utf8) {
  // Every byte that does not continue a sequence starts one character.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::expected<std::string, std::string_view> validate_device_name(std::string_view name) {
  const std::string_view trimmed = trim_unicode_whitespace(name);
  if (trimmed.empty()) return std::unexpected(ERROR_NAME_REQUIRED);
  if (char_count(trimmed) > DEVICE_NAME_MAX_CHARS) return std::unexpected(ERROR_NAME_TOO_LONG);
  return std::string(trimmed);
}

std::expected<std::optional<SecretText>, std::string_view> validate_password(
    std::string_view password, std::string_view repeat, bool password_optional) {
  const std::string_view p = trim_unicode_whitespace(password);
  const std::string_view r = trim_unicode_whitespace(repeat);
  if (p.empty() && r.empty() && password_optional) return std::optional<SecretText>();
  if (p.empty()) return std::unexpected(ERROR_PASSWORD_REQUIRED);
  if (char_count(p) < PASSWORD_MIN_CHARS) return std::unexpected(ERROR_PASSWORD_TOO_SHORT);
  if (p != r) return std::unexpected(ERROR_REPEAT_MISMATCH);
  return std::optional<SecretText>(std::in_place, p);
}

std::optional<NormalizedNameEdit> normalize_name_edit(std::wstring_view text,
                                                      std::size_t selection_end) {
  const std::string current = narrow(text);
  std::string normalized = normalize_device_name(current);
  if (normalized == current) return std::nullopt;
  const std::size_t head = std::min(selection_end, text.size());
  NormalizedNameEdit edit;
  edit.caret = normalize_device_name(narrow(text.substr(0, head))).size();
  edit.text = widen(normalized);
  return edit;
}

}  // namespace korvanta::setup
