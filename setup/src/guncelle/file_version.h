// The version of a program file as the installer compares it with the product version:
// "major.minor.build" of its fixed version information (the fourth number is not used), or
// "-" when the file is missing or carries no readable version. Never fails.
#pragma once

#include <string>
#include <string_view>

namespace korvanta::setup {

inline constexpr std::string_view NO_FILE_VERSION = "-";

std::string file_version(const std::string& path);

}  // namespace korvanta::setup
