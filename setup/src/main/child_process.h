// Starting the product's programs from the installer: the service program's registration and
// unregistration runs (waited for, within a limit) and the desktop application's launch (not
// waited for). A child starts in the folder it is given, which for every product program is the
// install folder: never the folder the installer was started from, which is usually a download
// folder anyone may have written to. It inherits the installer's environment and standard
// handles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/failure.h"

namespace korvanta::setup {

// How often a running child is looked at while the installer waits for it: a healthy child's
// end is seen at most this late.
inline constexpr Millis CHILD_POLL{50};
// After a child is ended by force, how long the system is given to tear it down.
inline constexpr Millis CHILD_TERMINATE_WAIT{5000};
inline constexpr std::uint32_t CHILD_TERMINATE_EXIT_CODE = 1;

struct ChildStart {
  std::uint32_t creation_flags = 0;
  std::string working_folder;  // must exist
};

// How a bounded run of a child ended.
struct ChildRun {
  std::uint32_t pid = 0;
  // The child's exit code; nullopt when the limit ran out and the child was ended by force.
  std::optional<std::uint32_t> exit_code;
  // After a forced end: whether the child was gone within CHILD_TERMINATE_WAIT.
  bool gone = true;
};

// The command line of `program` and `args`: the program path in double quotes, then each
// argument, quoted when it holds a blank, a tab or a double quote (the C runtime's rules), so
// the child's argv is exactly `args`.
std::wstring build_command_line(const std::string& program, const std::vector<std::string>& args);

// Starts `program` with `args` as `start` says and waits for it to end, at most `limit` on the
// clock in force, looking every CHILD_POLL. A child still running at the limit is terminated
// (exit code 1) and given CHILD_TERMINATE_WAIT to go. Logs nothing: the caller knows what the
// child was for. Fails with the system's error when the child cannot be started.
Result<ChildRun> run_and_wait(const std::string& program, const std::vector<std::string>& args,
                              const ChildStart& start, Millis limit);

// Starts `program` with no arguments and lets it run on its own (its handles are closed at once).
Status start_detached(const std::string& program, const std::string& working_folder);

}  // namespace korvanta::setup
