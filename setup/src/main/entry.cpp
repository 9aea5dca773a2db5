#include "main/entry.h"

#include "main/identity_provisioning.h"
#include "main/install_folder.h"
#include "main/install_transaction.h"
#include "main/launch_application.h"
#include "lib/setup_log.h"
#include "main/silent_mode.h"
#include "main/payload.h"
#include "main/uninstall.h"
#include "main/user_message.h"
#include "pencere/window_flow.h"

namespace korvanta::setup {

int run_entry(std::span<const std::wstring> args) {
  switch (parse_run_mode(args)) {
    case RunMode::Uninstall:
      run_uninstall();
      return EXIT_OK;
    case RunMode::Silent: {
      hold_installer_image();
      SilentSteps steps;
      steps.keep_saved_identity = keep_saved_identity;
      steps.launch_application = launch_application;
      return run_silent(steps);
    }
    case RunMode::Interactive: {
      hold_installer_image();
      WindowFlow flow;
      flow.install = [](const ProgressReporter& report) { return run_install_transaction(report); };
      flow.apply_identity = apply_identity;
      flow.keep_saved_identity = keep_saved_identity;
      flow.launch_application = launch_application;
      flow.user_message = user_message;
      flow.show_failure_box = show_failure_box;
      flow.logo = embedded_logo();
      return run_setup_window(flow);
    }
  }
  return EXIT_OK;
}

}  // namespace korvanta::setup
