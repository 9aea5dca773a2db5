#include "lib/device_name.h"

#include "core/text.h"

namespace korvanta::setup {

namespace {

// The replacement of one character of a device name; '\0' = dropped.
char normalized_char(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<char>(c - L'a' + 'A');
  if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-') return static_cast<char>(c);
  switch (c) {
    case L' ': return '-';
    case L'\u00C7': case L'\u00E7': return 'C';
    case L'\u00D6': case L'\u00F6': return 'O';
    case L'\u00DC': case L'\u00FC': return 'U';
    case L'\u011E': case L'\u011F': return 'G';
    case L'\u0130': case L'\u0131': return 'I';
    case L'\u015E': case L'\u015F': return 'S';
    default: return '\0';
  }
}

}  // namespace

std::string normalize_device_name(std::string_view name) {
  // Every character of the table lies in the Basic Multilingual Plane; surrogate halves (and
  // the U+FFFD of invalid UTF-8) fall under "any other character".
  std::string out;
  for (const wchar_t c : widen(name)) {
    if (const char kept = normalized_char(c); kept != '\0') out += kept;
  }
  return out;
}

}  // namespace korvanta::setup
