// The silent install ("--sessiz"): the install transaction without any window or message box,
// then keep the stored identity and launch the installed application. Exit code 0 on success,
// 2 when the transaction fails (the failure is only logged). Progress reports answer "continue"
// unless the session is ending (pencere/session_end_watch.h).
#pragma once

#include <functional>
#include <string>

#include "core/failure.h"
#include "main/install_transaction.h"

namespace korvanta::setup {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 2;

// The steps the silent mode runs, replaceable in tests.
struct SilentSteps {
  std::function<Result<FilesReady>(const ProgressReporter&)> install =
      [](const ProgressReporter& report) { return run_install_transaction(report); };
  std::function<Status()> keep_saved_identity;
  std::function<void(const std::string& app_path)> launch_application;
};

int run_silent(const SilentSteps& steps);

}  // namespace korvanta::setup
