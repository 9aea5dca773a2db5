// What earlier, differently named releases left on the machine: program files under their old
// names in the install folder, and program files in the two old install folders. Removal is
// best effort; what was found is logged whether or not its deletion worked. Anything else in
// the old folders, and the folders themselves, stay. Every file is reached through the handle
// of its folder and deleted through its own handle: a folder or file that is a link (anybody
// may create C:\KORVANTA) is left as it is and logged as a skipped link.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace korvanta::setup {

inline constexpr std::array<std::string_view, 3> LEGACY_FILE_NAMES = {
    "zorv-remote.exe", "zorv-remote.exe.bak", "Korvanta.exe.tmp"};
inline constexpr std::array<std::string_view, 2> OLD_INSTALL_FOLDERS = {
    "C:\\Program Files\\ZORV-REMOTE", "C:\\KORVANTA"};
inline constexpr std::array<std::string_view, 4> OLD_PROGRAM_NAMES = {
    "Korvanta.exe", "KorvantaService.exe", "KorvantaAgent.exe", "zorv-remote.exe"};

// "[SETUP] legacy removed {path}" for each legacy file found in `install_folder`.
void remove_legacy_files(const std::string& install_folder);

// "[SETUP] old_install_path cleaned {folder}" for each old folder in which a program was found.
void clean_old_install_folders();

}  // namespace korvanta::setup
