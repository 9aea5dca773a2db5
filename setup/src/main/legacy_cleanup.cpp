#include "main/legacy_cleanup.h"

#include "core/safe_file.h"
#include "lib/link_refusal.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

namespace {

std::string join(std::string_view folder, std::string_view name) {
  return std::string(folder) + "\\" + std::string(name);
}

// Deletes `name` in `folder` through its own handle. True when something of ours was there
// (deleted, or present but not deletable); a link there is logged and left.
bool delete_if_present(const SafeFolder& folder, std::string_view shown_folder,
                       std::string_view name) {
  const Status removed = folder.delete_file(name);
  if (removed) return true;
  if (is_not_found(removed.error())) return false;
  return !log_if_refused(join(shown_folder, name), removed.error());
}

}  // namespace

void remove_legacy_files(const std::string& install_folder) {
  auto folder = SafeFolder::open(install_folder);
  if (!folder) {
    (void)log_if_refused(install_folder, folder.error());
    return;
  }
  for (std::string_view name : LEGACY_FILE_NAMES) {
    if (delete_if_present(*folder, install_folder, name)) {
      setup_log("[SETUP] legacy removed " + join(install_folder, name));
    }
  }
}

void clean_old_install_folders() {
  for (std::string_view folder_path : OLD_INSTALL_FOLDERS) {
    // Anybody may create C:\KORVANTA: a link there to the live install folder (or anywhere)
    // is refused whole, never cleaned through.
    auto folder = SafeFolder::open(folder_path);
    if (!folder) {
      (void)log_if_refused(folder_path, folder.error());
      continue;
    }
    bool found = false;
    for (std::string_view name : OLD_PROGRAM_NAMES) {
      if (delete_if_present(*folder, folder_path, name)) found = true;
    }
    if (found) setup_log("[SETUP] old_install_path cleaned " + std::string(folder_path));
  }
}

}  // namespace korvanta::setup
