// Small Unicode text checks used where the product's stored formats need them: UTF-8
// validation (config.json must be UTF-8) and trimming of Unicode white space (device names,
// the device-number material). Plain C++: also built natively for the fuzzers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

// Well-formed UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_whitespace(char32_t cp);

// The text without leading and trailing Unicode white space (text assumed UTF-8; bytes that do
// not decode are kept as they are).
std::string_view trim_unicode_whitespace(std::string_view text);

// The pieces of text separated by runs of Unicode white space, empty pieces left out.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

}  // namespace korvanta
