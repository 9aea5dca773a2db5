// Whole-file operations on UTF-8 paths, with the system's error as the failure (the text and
// "(os error N)"). Shared by the configuration store and the expected-shutdown marker.
#pragma once

#include "core/failure.h"

#include <string>
#include <string_view>

namespace korvanta {

// Whether any file-system entry (file, folder, link) exists at path.
bool path_exists(std::string_view path);

// Creates the folder and all missing ancestors; an existing folder is success.
Status create_dir_all(std::string_view dir);

// The whole file's bytes. Files above `max_bytes` fail (the product's files are small; this
// keeps a damaged or hostile file from exhausting memory).
Result<std::string> read_file(std::string_view path, std::size_t max_bytes);

// Creates or truncates the file and writes the bytes.
Status write_file(std::string_view path, std::string_view bytes);

// Renames `from` over `to`, replacing an existing `to`.
Status move_replace(std::string_view from, std::string_view to);

// Copies `from` over `to`, replacing an existing `to`.
Status copy_replace(std::string_view from, std::string_view to);

Status delete_file(std::string_view path);

}  // namespace korvanta
