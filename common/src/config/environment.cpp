#include "config/environment.h"

#include "core/text.h"

#include <windows.h>

#include <vector>

namespace korvanta {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool is_valid_utf16(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char16_t>(text[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= text.size()) return false;
      const auto low = static_cast<char16_t>(text[i + 1]);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

std::optional<EnvValue> env_var(std::wstring_view name) {
  const std::wstring key(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      // 0 means either "not set" or "set to the empty string".
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return EnvValue{};
    }
    if (length < buffer.size()) {
      const std::wstring_view value(buffer.data(), length);
      return EnvValue{narrow(value), is_valid_utf16(value)};
    }
    buffer.resize(length + 1);  // too small: `length` is the size needed, terminator included
  }
}

std::string join_path(std::string_view base, std::string_view name) {
  std::string path(base);
  if (!path.empty() && !is_separator(path.back())) path += '\\';
  path += name;
  return path;
}

std::optional<std::string> parent_dir(std::string_view path) {
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return std::nullopt;
  std::string_view dir = path.substr(0, cut);
  // "C:\file" has the parent "C:\", not "C:".
  if (dir.size() == 2 && dir[1] == ':') dir = path.substr(0, cut + 1);
  if (dir.empty()) return std::nullopt;
  return std::string(dir);
}

}  // namespace korvanta
