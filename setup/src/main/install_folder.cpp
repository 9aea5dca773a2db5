#include "main/install_folder.h"

#include <windows.h>

#include <vector>

#include "config/file_io.h"
#include "core/safe_file.h"
#include "core/text.h"
#include "core/win_handle.h"
#include "lib/install_layout.h"
#include "lib/link_refusal.h"
#include "lib/setup_log.h"
#include "main/install_folder_acl.h"

namespace korvanta::setup {

Status create_install_folder() {
  return secure_install_folder(real_folder_acl(), std::string(INSTALL_DIR));
}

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

namespace {

// The running installer's own file, opened at start with read sharing only: nobody can write,
// rename or replace it while this process runs, so the copy is of the program that runs.
struct InstallerImage {
  UniqueHandle file;
  std::optional<Failure> failure;
};

InstallerImage& installer_image() {
  static InstallerImage image;
  return image;
}

void log_self_copy_failed(const std::string& copy, const Failure& failure) {
  setup_log("[SETUP] self copy failed path=" + copy + " error=" + failure.full_text());
}

Status copy_image_to(HANDLE image, const SafeFolder& folder) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(image, start, nullptr, FILE_BEGIN)) return fail_last_os();
  // The old copy goes through its own handle; the new one is created fresh in its place.
  if (auto removed = folder.delete_file(SETUP_EXE_NAME); !removed && !is_not_found(removed.error())) {
    return removed;
  }
  auto copy = folder.create_new_file(SETUP_EXE_NAME, GENERIC_WRITE, FILE_SHARE_READ);
  if (!copy) return std::unexpected(std::move(copy.error()));
  std::vector<char> chunk(1u << 20);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(image, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
      return fail_last_os();
    }
    if (got == 0) break;
    if (auto written = write_all(copy->get(), std::string_view(chunk.data(), got)); !written) {
      return written;
    }
  }
  if (!::FlushFileBuffers(copy->get())) return fail_last_os();
  return {};
}

}  // namespace

void hold_installer_image() {
  InstallerImage& image = installer_image();
  if (image.file || image.failure) return;
  const std::optional<std::string> own = own_executable_path();
  if (!own) {
    image.failure = Failure::last_os_error();
    return;
  }
  image.file.reset(::CreateFileW(widen(*own).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!image.file) image.failure = Failure::last_os_error().wrap("installer image not held");
}

void copy_installer_into_install_folder() {
  const std::string copy = install_path(SETUP_EXE_NAME);
  const InstallerImage& image = installer_image();
  if (!image.file) {
    if (image.failure) log_self_copy_failed(copy, *image.failure);
    return;
  }
  auto folder = SafeFolder::open(INSTALL_DIR);
  if (!folder) {
    if (!log_if_refused(INSTALL_DIR, folder.error())) log_self_copy_failed(copy, folder.error());
    return;
  }
  // Running from the installed copy itself: nothing to do.
  const Result<FileId> own = file_id_of(image.file.get());
  if (auto existing = folder->open_file(SETUP_EXE_NAME, 0, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                               FILE_SHARE_DELETE)) {
    if (own && file_id_of(existing->get()) == *own) return;
  }
  if (const Status copied = copy_image_to(image.file.get(), *folder); !copied) {
    if (!log_if_refused(copy, copied.error())) log_self_copy_failed(copy, copied.error());
  }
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
