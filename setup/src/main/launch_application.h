// The last act of a successful install: close any running desktop application once more, wait
// for its single-instance mutex, and start the newly installed one. Never fails towards the
// caller; the two log lines are written whatever happens.
//
// The installer runs elevated; the application it starts must not. A remote-desktop application
// running elevated in the user's session would hand a remote peer an administrator's file
// dialogs. So the application starts, as conventional installers start their post-install
// program, with the token of the interactive shell of the installer's own session: the user's
// own, unelevated level, with that user's environment. Only when there is no such shell (a
// silent deployment as Local System in session 0, a machine without a shell) does it start with
// the installer's own token, and the log says so. When the session has a shell but its token
// cannot be had or used, the application is not started at all (and the log says why): an
// elevated start there would be exactly what the shell's token is for avoiding. Autostart brings
// the application up at the user's next sign-in. It starts in the install folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/win_handle.h"

namespace korvanta::setup {

inline constexpr std::string_view LAUNCH_LOG = "[SETUP] launch_args=none launch_mode=NORMAL_MAXIMIZED";
inline constexpr std::string_view SUCCESS_LOG = "[SETUP] success service=RUNNING agent=YES new_ui=spawned";

// Where the launched application's token comes from and how it is started. Production: the
// shell window's process and CreateProcessWithTokenW; tests script it.
class LaunchStarter {
 public:
  virtual ~LaunchStarter() = default;
  // A primary token duplicated from the process of the shell window. Nothing (nullopt, with the
  // reason in `no_shell_reason`) when there is no shell window in this process's session; a
  // failure with the system's error when there is one but its token cannot be had.
  virtual Result<std::optional<UniqueHandle>> shell_token(std::string& no_shell_reason) = 0;
  // Starts `app_path` (no arguments, in the install folder) with `token` and the environment
  // of the token's user.
  virtual Status start_with_token(HANDLE token, const std::string& app_path) = 0;
  // Starts `app_path` (no arguments, in the install folder) with the installer's own token.
  virtual Status start_with_own_token(const std::string& app_path) = 0;
};

// The shell and CreateProcessWithTokenW of this machine.
LaunchStarter& real_launch_starter();

// Starts the application with the shell's token. When the session has no shell, logs
// "[SETUP] launch user_token=none reason={why} start=installer_token" and starts it with the
// installer's own token. When the shell's token cannot be had or the start with it fails, logs
// "[SETUP] launch user_token=failed reason={full text} start=none" and starts nothing. A failed
// start is not reported to the caller: the install itself succeeded.
void start_application(const std::string& app_path, LaunchStarter& starter);

// Both log lines, the closing of a running application and start_application with the real
// starter.
void launch_application(const std::string& app_path);

}  // namespace korvanta::setup
