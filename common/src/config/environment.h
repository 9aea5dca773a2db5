// Reading the process environment the way the product's programs do: a variable is "set" when
// it exists, even with an empty value. Values come back as UTF-8; a value that is not valid
// UTF-16 (an unpaired surrogate) is reported as such so callers that need valid text can tell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvanta {

struct EnvValue {
  std::string utf8;        // invalid UTF-16 replaced by U+FFFD
  bool valid_unicode = true;
};

// Whether the UTF-16 text is well-formed (no unpaired surrogate).
bool is_valid_utf16(std::wstring_view text);

// The variable's value, or nothing when it is not set.
std::optional<EnvValue> env_var(std::wstring_view name);

// `base` joined with `name` by a backslash (none added when `base` already ends in a separator,
// none when `base` is empty).
std::string join_path(std::string_view base, std::string_view name);

// The folder part of `path` (up to the last separator), or nothing when it has none.
std::optional<std::string> parent_dir(std::string_view path);

}  // namespace korvanta
