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

// Creates the install folder with any missing parents, a new one with the administrators-only
// descriptor, and sets an existing one back to it when others may write there
// (main/install_folder_acl.h); fails with the system's error when it cannot be made.
Status create_install_folder();

// The path of a file as the file system resolves it (links, short names and letter case
// resolved), or nothing when nothing can be opened there.
std::optional<std::string> canonical_path(const std::string& path);

// The running installer's own file, or nothing when it cannot be had.
std::optional<std::string> own_executable_path();

// Opens the running installer's own file for the self-copy and keeps it open, with read
// sharing only, until the process ends: from here on nobody can change, rename or replace it.
// Called once at the start of an install; a failure is kept for the self-copy's log line.
void hold_installer_image();

// Copies the held installer image over "KorvantaSetup.exe" in the install folder, unless it is
// that very file (the installer runs from its installed copy). The copy is read from the held
// handle, never from the path; the old copy is deleted through its own handle and the new one
// created in its place. A failure is logged ("[SETUP] self copy failed path=... error=...").
void copy_installer_into_install_folder();

// Deletes the folder `name` in `parent` with everything in it, each entry through its own
// handle; links inside are left and logged as skipped, other failures are ignored.
void delete_tree(const std::string& parent, std::string_view name);

// Deletes the staging folder, then the "exe.bak" backups of app, service and agent.
void delete_staging_and_backups();

}  // namespace korvanta::setup
