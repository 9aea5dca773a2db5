// The two readers of the process table behind ProcSystem::list_processes: the kernel's table in
// one call (used first), and a Toolhelp snapshot (the fallback). Both give the same entries:
// pid and executable file name, at most 259 UTF-16 units, converted to UTF-8.
#pragma once

#include <optional>
#include <vector>

#include "guncelle/proc_system.h"

namespace korvanta::setup {

// nullopt when the kernel refuses the query.
std::optional<std::vector<ProcessEntry>> native_process_table();
// Empty when the snapshot cannot be taken or read.
std::vector<ProcessEntry> toolhelp_process_table();

}  // namespace korvanta::setup
