// Where the product's per-user configuration lives. The product's programs and the installer
// must agree on this folder, so the rules are fixed: %APPDATA%\ZORV-REMOTE, else
// $HOME\.zorv-remote, else .\zorv-remote under the current directory. Nothing is created here.
#pragma once

#include <string>
#include <string_view>

namespace korvanta {

inline constexpr std::string_view CONFIG_DIR_NAME_APPDATA = "ZORV-REMOTE";
inline constexpr std::string_view CONFIG_DIR_NAME_HOME = ".zorv-remote";
inline constexpr std::string_view CONFIG_DIR_NAME_FALLBACK = "zorv-remote";
inline constexpr std::string_view CONFIG_FILE_NAME = "config.json";
inline constexpr std::string_view CONFIG_TMP_FILE_NAME = "config.json.tmp";

std::string config_dir();
// config_dir() joined with "config.json".
std::string config_path();

}  // namespace korvanta
