#include "main/registry_entries.h"

#include <windows.h>

#include <cstdio>

#include "core/text.h"
#include "core/win_handle.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"
#include "main/install_size.h"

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
  const LSTATUS status = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, widen(path).c_str());
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return;
  setup_log("[SETUP] registry key not deleted key=HKLM\\" + std::string(path) +
            " hata=" + Failure::os_error(static_cast<std::uint32_t>(status)).full_text());
}

}  // namespace

std::vector<RegistryValue> uninstall_entry_values(const std::string& setup_copy_path,
                                                  std::uint32_t estimated_size_kb,
                                                  std::string_view install_date) {
  const std::string quoted = "\"" + setup_copy_path + "\"";
  return {
      {"DisplayName", "Korvanta", std::nullopt},
      {"DisplayVersion", std::string(PRODUCT_VERSION), std::nullopt},
      {"Publisher", "ZORV", std::nullopt},
      {"InstallLocation", std::string(INSTALL_DIR), std::nullopt},
      {"UninstallString", quoted + " --uninstall", std::nullopt},
      {"NoModify", "", 0},
      {"NoRepair", "", 0},
      {"DisplayIcon", install_path(APP_EXE_NAME), std::nullopt},
      {"EstimatedSize", "", estimated_size_kb},
      {"InstallDate", std::string(install_date), std::nullopt},
      {"QuietUninstallString", quoted + " --sessiz --uninstall", std::nullopt},
  };
}

std::string install_date_text(const SYSTEMTIME& date) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04u%02u%02u", static_cast<unsigned>(date.wYear % 10000),
                static_cast<unsigned>(date.wMonth % 100), static_cast<unsigned>(date.wDay % 100));
  return text;
}

Status write_registry_values(HKEY key, std::span<const RegistryValue> values) {
  for (const RegistryValue& value : values) {
    const LSTATUS status = value.number ? set_dword(key, value.name, *value.number)
                                        : set_string(key, value.name, value.text);
    if (status != ERROR_SUCCESS) {
      return fail(std::string(UNINSTALL_ENTRY_FAILED),
                  Failure::os_error(static_cast<std::uint32_t>(status)));
    }
  }
  return {};
}

Status write_uninstall_entry(const std::string& setup_copy_path) {
  RegKey key;
  const LSTATUS created =
      ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, widen(UNINSTALL_KEY).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.put(), nullptr);
  if (created != ERROR_SUCCESS) {
    return fail(std::string(UNINSTALL_ENTRY_FAILED),
                Failure::os_error(static_cast<std::uint32_t>(created)));
  }
  SYSTEMTIME today{};
  ::GetLocalTime(&today);
  const std::vector<RegistryValue> values = uninstall_entry_values(
      setup_copy_path, size_in_kb(installed_bytes(std::string(INSTALL_DIR))),
      install_date_text(today));
  return write_registry_values(key.get(), values);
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
