// Text helpers shared by the installer and the product library. Inside, text is UTF-8;
// UTF-16 exists only at Win32 calls. Conversions never fail: invalid sequences become U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

std::string narrow(std::wstring_view utf16);
std::wstring widen(std::string_view utf8);

// ASCII-only case folding: A-Z to a-z, every other byte unchanged.
std::string ascii_lower(std::string_view text);
// Whole-string equality with ASCII-only case folding (equal length required).
bool ascii_iequals(std::string_view a, std::string_view b);

// "[412, 9876]"; "[]" for an empty list.
std::string format_pid_list(const std::vector<std::uint32_t>& pids);

// "true" / "false".
inline const char* bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace korvanta
