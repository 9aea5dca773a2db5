#include "main/silent_mode.h"

#include "lib/setup_log.h"
#include "pencere/session_end_watch.h"

namespace korvanta::setup {

int run_silent(const SilentSteps& steps) {
  setup_log("[SETUP] launch_args=--sessiz launch_mode=SILENT");
  Result<FilesReady> ready = fail("kurulum calismadi");
  {
    // Logoff and shutdown wait while the install runs and config.json is written; a session
    // that ends all the same stops the install at its next step boundary.
    SessionEndWatch session;
    ready = steps.install([&session](std::uint8_t, bool) { return !session.session_ending(); });
    // Silent installs never ask for a name or password: whatever is stored stays.
    if (ready && steps.keep_saved_identity) {
      if (const Status kept = steps.keep_saved_identity(); !kept) {
        setup_log("[SETUP] sessiz kimlik=" + kept.error().full_text());
      }
    }
    session.install_finished();
  }
  if (!ready) {
    setup_log("[SETUP] sessiz hata=" + ready.error().full_text());
    return EXIT_FAILED;
  }
  if (steps.launch_application) steps.launch_application(ready->app_path);
  return EXIT_OK;
}

}  // namespace korvanta::setup
