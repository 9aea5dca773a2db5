// Starting the product's programs from the installer: the service program's registration and
// unregistration runs (waited for) and the desktop application's launch (not waited for). The
// child inherits the installer's environment, working folder, standard handles and token.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/failure.h"

namespace korvanta::setup {

// The command line of `program` and `args`: the program path in double quotes, then each
// argument, quoted when it holds a blank, a tab or a double quote (the C runtime's rules), so
// the child's argv is exactly `args`.
std::wstring build_command_line(const std::string& program, const std::vector<std::string>& args);

// Starts `program` with `args` and `creation_flags` and waits, without limit, for it to end.
// Returns its exit code, or the system's error when it could not be started or waited for.
Result<std::uint32_t> run_and_wait(const std::string& program, const std::vector<std::string>& args,
                                   std::uint32_t creation_flags = 0);

// Starts `program` with no arguments and lets it run on its own (its handles are closed at once).
Status start_detached(const std::string& program);

}  // namespace korvanta::setup
