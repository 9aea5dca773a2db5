#include "config/unicode_text.h"

#include <cstdint>

namespace korvanta {

namespace {

// Decodes the well-formed UTF-8 sequence at text[pos]; returns its length (0 when the bytes
// there are not well-formed) and the code point.
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  const std::uint8_t lead = byte(0);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// Length of the white-space code point starting at pos, 0 when there is none.
std::size_t whitespace_at(std::string_view text, std::size_t pos) {
  char32_t cp = 0;
  const std::size_t length = decode_utf8(text, pos, cp);
  return (length != 0 && is_unicode_whitespace(cp)) ? length : 0;
}

// Length of the white-space code point ending at end (exclusive), 0 when there is none.
std::size_t whitespace_before(std::string_view text, std::size_t end) {
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    if (whitespace_at(text, end - length) == length) return length;
  }
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    const std::size_t length = decode_utf8(text, pos, cp);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

bool is_unicode_whitespace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = whitespace_at(text, begin);
    if (length == 0) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t length = whitespace_before(text, end);
    if (length == 0) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  std::size_t start = 0;
  while (pos < text.size()) {
    const std::size_t length = whitespace_at(text, pos);
    if (length == 0) {
      ++pos;
      continue;
    }
    if (pos > start) pieces.push_back(text.substr(start, pos - start));
    pos += length;
    start = pos;
  }
  if (pos > start) pieces.push_back(text.substr(start, pos - start));
  return pieces;
}

}  // namespace korvanta
