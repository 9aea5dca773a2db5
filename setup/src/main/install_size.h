// The size of an install as the list of installed programs shows it: the bytes of the files in
// the install folder and its subfolders, taken when the uninstall entry is written. The staging
// folder and the swap's backups are left out (they are removed right after the entry is
// written), and a link is never followed (its target is not ours to count).
#pragma once

#include <cstdint>
#include <string>

namespace korvanta::setup {

std::uint64_t installed_bytes(const std::string& install_folder);

// Whole kilobytes, rounded up (a 1-byte install is 1 KB), capped at the largest DWORD.
std::uint32_t size_in_kb(std::uint64_t bytes);

}  // namespace korvanta::setup
