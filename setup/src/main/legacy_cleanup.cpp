#include "main/legacy_cleanup.h"

#include <windows.h>

#include "core/text.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

namespace {

bool exists(const std::string& path) {
  return ::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string join(std::string_view folder, std::string_view name) {
  return std::string(folder) + "\\" + std::string(name);
}

}  // namespace

void remove_legacy_files(const std::string& install_folder) {
  for (std::string_view name : LEGACY_FILE_NAMES) {
    const std::string path = join(install_folder, name);
    if (!exists(path)) continue;
    ::DeleteFileW(widen(path).c_str());
    setup_log("[SETUP] legacy removed " + path);
  }
}

void clean_old_install_folders() {
  for (std::string_view folder : OLD_INSTALL_FOLDERS) {
    if (!exists(std::string(folder))) continue;
    bool found = false;
    for (std::string_view name : OLD_PROGRAM_NAMES) {
      const std::string path = join(folder, name);
      if (!exists(path)) continue;
      found = true;
      ::DeleteFileW(widen(path).c_str());
    }
    if (found) setup_log("[SETUP] old_install_path cleaned " + std::string(folder));
  }
}

}  // namespace korvanta::setup
