#include "main/registry_entries.h"

#include <windows.h>

#include "core/text.h"
#include "core/win_handle.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

namespace {

// REG_SZ data: UTF-16 with the terminating zero counted in the size.
LSTATUS set_string(HKEY key, std::string_view name, std::string_view value) {
  const std::wstring data = widen(value);
  return ::RegSetValueExW(key, widen(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

LSTATUS set_dword(HKEY key, std::string_view name, DWORD value) {
  return ::RegSetValueExW(key, widen(name).c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void delete_machine_key(std::string_view path) {
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, widen(path).c_str());
}

}  // namespace

Status write_uninstall_entry(const std::string& setup_copy_path) {
  RegKey key;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, widen(UNINSTALL_KEY).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS) {
    return fail(std::string(UNINSTALL_ENTRY_FAILED));
  }
  set_string(key.get(), "DisplayName", "Korvanta");
  set_string(key.get(), "DisplayVersion", PRODUCT_VERSION);
  set_string(key.get(), "Publisher", "ZORV");
  set_string(key.get(), "InstallLocation", INSTALL_DIR);
  set_string(key.get(), "UninstallString", "\"" + setup_copy_path + "\" --uninstall");
  set_dword(key.get(), "NoModify", 0);
  set_dword(key.get(), "NoRepair", 0);
  return {};
}

void delete_uninstall_entry() { delete_machine_key(UNINSTALL_KEY); }

void delete_legacy_uninstall_keys() {
  for (std::string_view path : LEGACY_UNINSTALL_KEYS) delete_machine_key(path);
}

Status write_autostart(const std::string& app_path) {
  RegKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, widen(RUN_KEY).c_str(), 0, KEY_WRITE, key.put()) !=
      ERROR_SUCCESS) {
    return fail(std::string(AUTOSTART_FAILED));
  }
  if (set_string(key.get(), AUTOSTART_VALUE, "\"" + app_path + "\" --startup") != ERROR_SUCCESS) {
    return fail(std::string(AUTOSTART_FAILED));
  }
  setup_log("[SETUP] autostart HKCU Run=YES");
  return {};
}

}  // namespace korvanta::setup
