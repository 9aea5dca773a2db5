#include "main/entry.h"

#include "main/identity_provisioning.h"
#include "main/launch_application.h"
#include "lib/setup_log.h"
#include "main/silent_mode.h"
#include "main/uninstall.h"
#include "main/user_message.h"

namespace korvanta::setup {

int run_entry(std::span<const std::wstring> args) {
  switch (parse_run_mode(args)) {
    case RunMode::Uninstall:
      run_uninstall();
      return EXIT_OK;
    case RunMode::Silent: {
      SilentSteps steps;
      steps.keep_saved_identity = keep_saved_identity;
      steps.launch_application = launch_application;
      return run_silent(steps);
    }
    case RunMode::Interactive:
      return run_setup_window();
  }
  return EXIT_OK;
}

// The installer window arrives with its own work; until then the interactive mode says so
// instead of pretending to install.
int run_setup_window() {
  show_failure_box("Korvanta kurulum penceresi bu sürümde yok. Sessiz kurulum için --sessiz kullanın.");
  return EXIT_FAILED;
}

}  // namespace korvanta::setup
