#include "main/install_folder.h"

#include <windows.h>

#include <vector>

#include "config/file_io.h"
#include "core/safe_file.h"
#include "core/text.h"
#include "core/win_handle.h"
#include "lib/install_layout.h"
#include "lib/link_refusal.h"

namespace korvanta::setup {

Status create_install_folder() { return create_dir_all(INSTALL_DIR); }

std::optional<std::string> canonical_path(const std::string& path) {
  // No access asked for: enough to name the file, and nobody's sharing mode can refuse it.
  UniqueHandle file(::CreateFileW(widen(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(file.get(), buffer.data(),
                                                     static_cast<DWORD>(buffer.size()), 0);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length + 1);
  }
}

std::optional<std::string> own_executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

void copy_installer_into_install_folder() {
  const std::optional<std::string> own = own_executable_path();
  if (!own) return;
  const std::string copy = install_path(SETUP_EXE_NAME);
  const std::optional<std::string> own_canonical = canonical_path(*own);
  const std::optional<std::string> copy_canonical = canonical_path(copy);
  if (own_canonical == copy_canonical) return;  // running from the copy, or neither resolves
  ::CopyFileW(widen(*own).c_str(), widen(copy).c_str(), FALSE);
}

void delete_tree(const std::string& parent, std::string_view name) {
  auto folder = SafeFolder::open(parent);
  if (!folder) {
    (void)log_if_refused(parent, folder.error());
    return;
  }
  const Status removed = folder->delete_tree(name, log_link_skipped);
  if (!removed) (void)log_if_refused(parent + "\\" + std::string(name), removed.error());
}

void delete_staging_and_backups() {
  delete_tree(std::string(INSTALL_DIR), STAGING_DIR_NAME);
  auto folder = SafeFolder::open(INSTALL_DIR);
  if (!folder) return;  // a refusal was logged just above
  for (std::string_view name : {APP_EXE_NAME, SERVICE_EXE_NAME, AGENT_EXE_NAME}) {
    const std::string backup = backup_path_of(name);
    const Status removed = folder->delete_file(backup);
    if (!removed) (void)log_if_refused(install_path(backup), removed.error());
  }
}

}  // namespace korvanta::setup
