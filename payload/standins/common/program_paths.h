// Where the running stand-in lives: its own image path and folder (UTF-16, for Win32 calls).
#pragma once

#include <string>

namespace korvanta::standin {

std::wstring own_image_path();
// The folder of own_image_path(), without a trailing backslash.
std::wstring own_folder();
// `path` in double quotes, as the first token of a command line.
std::wstring quoted(const std::wstring& path);

}  // namespace korvanta::standin
