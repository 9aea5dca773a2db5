// Creating a folder with its missing parents (the install folder under Program Files). Plain
// CreateDirectoryW calls: std::filesystem would bring the C++ stream and locale machinery, some
// 700 KB that every user downloads, into the installer for this one operation.
#pragma once

#include <string>

#include "core/failure.h"

namespace korvanta::setup {

// Creates `path` (absolute, "C:\a\b") and each missing parent; an existing folder is success.
// Fails with the system's error when a part cannot be created or a file stands in the way.
Status create_folder_tree(const std::wstring& path);

}  // namespace korvanta::setup
