// What the installer window needs from the rest of the installer, handed in by the entry point:
// the install transaction, the identity provisioning, the launch of the installed application,
// the user messages and the embedded logo. The window links none of them itself, so the
// dependencies keep running one way (entry -> window -> shared pieces).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "lib/install_progress.h"

namespace korvanta::setup {

struct WindowFlow {
  // Runs the install to its end on the window's worker thread, reporting the four steps.
  std::function<Result<FilesReady>(const ProgressReporter&)> install;
  // Stores a new device name and, when given, a new connection password (its hash).
  std::function<Status(std::string_view name, const std::optional<std::string>& password)>
      apply_identity;
  // Keeps the stored name and password.
  std::function<Status()> keep_saved_identity;
  // Starts the installed application; never fails towards the caller.
  std::function<void(const std::string& app_path)> launch_application;
  // The Turkish message the user sees for a failed install.
  std::function<std::string(const Failure&)> user_message;
  // A modal error box with no owner (used when the window itself cannot be opened).
  std::function<void(const std::string& text)> show_failure_box;
  // The product logo as embedded (a JPEG); empty means no logo.
  std::span<const std::byte> logo;
};

// The interactive mode: the single-instance guard, the window and its message loop. Returns the
// process exit code: 0 when the window was closed (whatever the install's outcome) or another
// installer already runs, 2 when the window could not be opened.
int run_setup_window(const WindowFlow& flow);

}  // namespace korvanta::setup
