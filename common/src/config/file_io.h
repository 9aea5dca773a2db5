// Whole-file operations on UTF-8 paths, with the system's error as the failure (the text and
// "(os error N)"). These follow links: the configuration store and the expected-shutdown marker,
// which may run elevated over folders others prepared, go by handle instead (core/safe_file.h);
// what stays here serves the benchmarks' references and folder creation.
#pragma once

#include "core/failure.h"

#include <string>
#include <string_view>

namespace korvanta {

// Whether a file-system entry (file, folder, link) exists at path. Only a definite "not found"
// from the system counts as absent: when the answer is unknown (access denied, a device
// error), the entry is assumed present, so callers that create a file when it is absent never
// overwrite one they merely could not see.
bool path_exists(std::string_view path);

// Creates the folder and all missing ancestors; an existing folder is success. The failure is
// the real one: ERROR_DIRECTORY for a file in the way, the system's own error (access denied,
// ...) when a path cannot even be looked at.
Status create_dir_all(std::string_view dir);

// The whole file's bytes. Files above `max_bytes` fail (the product's files are small; this
// keeps a damaged or hostile file from exhausting memory).
Result<std::string> read_file(std::string_view path, std::size_t max_bytes);

enum class Durability { Buffered, FlushToDisk };

// Creates or truncates the file and writes the bytes. FlushToDisk also waits until the bytes
// are on the disk, for files that are about to be renamed over a file that must not be lost.
Status write_file(std::string_view path, std::string_view bytes,
                  Durability durability = Durability::Buffered);

// Renames `from` over `to`, replacing an existing `to`.
Status move_replace(std::string_view from, std::string_view to);

// Copies `from` over `to`, replacing an existing `to`.
Status copy_replace(std::string_view from, std::string_view to);

Status delete_file(std::string_view path);

}  // namespace korvanta
