#include "main/silent_mode.h"

#include "lib/setup_log.h"

namespace korvanta::setup {

int run_silent(const SilentSteps& steps) {
  setup_log("[SETUP] launch_args=--sessiz launch_mode=SILENT");
  const Result<FilesReady> ready = steps.install([](std::uint8_t, bool) { return true; });
  if (!ready) {
    setup_log("[SETUP] sessiz hata=" + ready.error().full_text());
    return EXIT_FAILED;
  }
  // Silent installs never ask for a name or password: whatever is stored stays.
  if (steps.keep_saved_identity) {
    if (const Status kept = steps.keep_saved_identity(); !kept) {
      setup_log("[SETUP] sessiz kimlik=" + kept.error().full_text());
    }
  }
  if (steps.launch_application) steps.launch_application(ready->app_path);
  return EXIT_OK;
}

}  // namespace korvanta::setup
