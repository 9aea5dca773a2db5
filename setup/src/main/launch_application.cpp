#include "main/launch_application.h"

#include "guncelle/component_shutdown.h"
#include "lib/setup_log.h"
#include "main/child_process.h"

namespace korvanta::setup {

void launch_application(const std::string& app_path) {
  setup_log(LAUNCH_LOG);
  // Whatever still runs is closed again; the new program starts even if something stays.
  (void)stop_desktop_app_and_wait();
  // No arguments and no show request: the application decides how it opens. A failed start is
  // not reported: the install itself succeeded.
  (void)start_detached(app_path);
  setup_log(SUCCESS_LOG);
}

}  // namespace korvanta::setup
