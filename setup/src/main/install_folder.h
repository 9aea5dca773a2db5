// The install folder's own housekeeping around the swap: creating it, placing the installer's
// copy (the uninstaller the uninstall entry names), removing the staging folder and the swap's
// backups, and removing the programs again on uninstall. Apart from the folder's creation,
// every operation here is best effort: it ignores its failures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace korvanta::setup {

// Creates the install folder with any missing parents; fails with the system's error.
Status create_install_folder();

// The path of a file as the file system resolves it (links, short names and letter case
// resolved), or nothing when nothing can be opened there.
std::optional<std::string> canonical_path(const std::string& path);

// The running installer's own file, or nothing when it cannot be had.
std::optional<std::string> own_executable_path();

// Copies the running installer over "KorvantaSetup.exe" in the install folder, unless it runs
// from that very file. A file that does not exist never equals one that does.
void copy_installer_into_install_folder();

// Deletes the folder `name` in `parent` with everything in it, each entry through its own
// handle; links inside are left and logged as skipped, other failures are ignored.
void delete_tree(const std::string& parent, std::string_view name);

// Deletes the staging folder, then the "exe.bak" backups of app, service and agent.
void delete_staging_and_backups();

}  // namespace korvanta::setup
