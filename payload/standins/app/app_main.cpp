// Stand-in desktop application (Korvanta.exe): holds the single-instance mutex
// "Local\Korvanta.SingleInstance" (a second copy exits with 0 at once), runs without any window
// until "Local\Korvanta.Shutdown" is signalled and exits with 0. "--startup" (autostart) is
// accepted and changes nothing. Knobs: app.ignore_shutdown, app.respawn, app.hold_file, app.log.
#include <windows.h>

#include <cwchar>

#include "app/respawn_watcher.h"
#include "common/knobs.h"
#include "common/named_objects.h"
#include "common/standin_session.h"

int wmain(int argc, wchar_t** argv) {
  using namespace korvanta::standin;
  if (argc >= 2 && std::wcscmp(argv[1], WATCH_SWITCH) == 0) return run_respawn_watcher(argc, argv);
  bool respawned = false;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], RESPAWNED_SWITCH) == 0) respawned = true;
  }

  StandinSession session(APP_PROGRAM);
  auto mutex = take_single_instance_mutex();
  if (!mutex) {
    session.log().line("single instance mutex unavailable: " + mutex.error().full_text());
    return 1;
  }
  if (!mutex->valid()) {
    session.log().line("another instance holds the mutex; exiting");
    return 0;
  }
  session.log().line("single instance mutex taken");

  const auto respawns = session.knobs().number("respawn");
  if (!respawned && respawns && *respawns > 0) start_respawn_watcher(*respawns, session.log());

  if (!session.wait_for_shutdown_event(APP_SHUTDOWN_EVENT)) session.block_forever();
  session.log().line("exiting");
  ReleaseMutex(mutex->get());
  return 0;
}
