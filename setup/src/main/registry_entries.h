// The product's entries in the registry: its line in the list of installed programs (the
// uninstall entry, in the machine's 64-bit view), the keys of earlier releases, and the
// per-user autostart value of the desktop application.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace korvanta::setup {

inline constexpr std::string_view UNINSTALL_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvanta";
inline constexpr std::array<std::string_view, 2> LEGACY_UNINSTALL_KEYS = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZORV-REMOTE",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zorv-remote"};
inline constexpr std::string_view RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view AUTOSTART_VALUE = "ZORV-REMOTE";

inline constexpr std::string_view UNINSTALL_ENTRY_FAILED = "uninstall kaydi yazilamadi";
inline constexpr std::string_view AUTOSTART_FAILED = "acilis kaydi yazilamadi";

// Creates (or opens) the uninstall entry under HKLM and writes its seven values: DisplayName,
// DisplayVersion, Publisher, InstallLocation, UninstallString ("\"{setup copy}\" --uninstall"),
// NoModify 0 and NoRepair 0. Only a key that cannot be created fails
// ("uninstall kaydi yazilamadi"); value writes are not examined.
Status write_uninstall_entry(const std::string& setup_copy_path);

// Deletes the uninstall entry; results are ignored.
void delete_uninstall_entry();

// Deletes the uninstall keys of earlier releases ("ZORV-REMOTE" first); results are ignored.
void delete_legacy_uninstall_keys();

// Sets HKCU Run "ZORV-REMOTE" to "\"{app}\" --startup" in the existing Run key (never creates
// it); fails with "acilis kaydi yazilamadi"; logs "[SETUP] autostart HKCU Run=YES".
Status write_autostart(const std::string& app_path);

}  // namespace korvanta::setup
