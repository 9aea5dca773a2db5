// The respawn knob of the stand-in desktop application ("app.respawn=N"): a watcher process
// brings the application back at the same path when it is killed, at most N times, to model a
// program that an outside helper keeps restarting while the installer tries to replace it.
//
// The watcher is a copy of the application's image in %TEMP% named
// "standin-watcher-<pid>.exe", so it carries none of the product's program names and the
// installer's inventory never sees (or kills) it. It watches an inherited handle of the
// application process; an exit code of 0 is a normal exit and ends the watch, any other code
// (a kill) makes it start the program again with RESPAWNED_SWITCH, which starts no new watcher.
// It ends after N respawns or when a respawn fails (the file is gone).
#pragma once

#include <cstdint>
#include <string>

#include "common/event_log.h"

namespace korvanta::standin {

inline constexpr wchar_t WATCH_SWITCH[] = L"--standin-watch";
inline constexpr wchar_t RESPAWNED_SWITCH[] = L"--standin-respawned";

// Copies the running image to %TEMP% and starts it as the watcher of this process.
void start_respawn_watcher(std::int64_t respawns, const EventLog& log);

// The watcher's main: "--standin-watch <process handle> <respawns> <application path>".
int run_respawn_watcher(int argc, wchar_t** argv);

}  // namespace korvanta::standin
