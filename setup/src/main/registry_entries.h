// The product's entries in the registry: its line in the list of installed programs (the
// uninstall entry, in the machine's 64-bit view), the keys of earlier releases, and the
// per-user autostart value of the desktop application.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// One value of a registry key: a REG_SZ text, or a REG_DWORD when `number` is set.
struct RegistryValue {
  std::string name;
  std::string text;
  std::optional<std::uint32_t> number;
};

// The uninstall entry's values in the order they are written: the seven that name the product
// and start its uninstall (DisplayName, DisplayVersion, Publisher, InstallLocation,
// UninstallString "\"{setup copy}\" --uninstall", NoModify 0, NoRepair 0), then the four that
// Windows and management tools read: DisplayIcon (the desktop application), EstimatedSize (KB),
// InstallDate (yyyymmdd) and QuietUninstallString ("\"{setup copy}\" --sessiz --uninstall").
std::vector<RegistryValue> uninstall_entry_values(const std::string& setup_copy_path,
                                                  std::uint32_t estimated_size_kb,
                                                  std::string_view install_date);

// yyyymmdd of a (local) date, the form InstallDate takes.
std::string install_date_text(const SYSTEMTIME& date);

// Writes the values into an open key in order; the first write the system refuses fails with
// "uninstall kaydi yazilamadi" caused by the system's error, and the rest are not written.
Status write_registry_values(HKEY key, std::span<const RegistryValue> values);

// Creates (or opens) the uninstall entry under HKLM and writes uninstall_entry_values() for the
// install folder as it is now and today's local date. A key that cannot be created or a value
// that cannot be written fails with "uninstall kaydi yazilamadi" (with the system's error as the
// cause), so an entry without its UninstallString is never taken for a written one.
Status write_uninstall_entry(const std::string& setup_copy_path);

// Deletes the uninstall entry. Best effort: a key that is not there is the usual case and
// silent; any other refusal is logged ("[SETUP] registry key not deleted key=... hata=...").
void delete_uninstall_entry();

// Deletes the uninstall keys of earlier releases ("ZORV-REMOTE" first), best effort as above.
void delete_legacy_uninstall_keys();

// Sets HKCU Run "ZORV-REMOTE" to "\"{app}\" --startup" in the existing Run key (never creates
// it); fails with "acilis kaydi yazilamadi"; logs "[SETUP] autostart HKCU Run=YES".
Status write_autostart(const std::string& app_path);

}  // namespace korvanta::setup
