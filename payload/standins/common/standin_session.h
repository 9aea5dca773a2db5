// What every stand-in does first: read its knobs, open its event log, log "started" and, with
// the knob "<program>.hold_file=<path>", hold that file open (read access, read sharing only)
// for as long as the session lives, so lock tests see it in use. Also the shared wait for a
// shutdown request with the knob "<program>.ignore_shutdown=1".
#pragma once

#include <string_view>

#include "common/event_log.h"
#include "common/knobs.h"
#include "core/win_handle.h"

namespace korvanta::standin {

class StandinSession {
 public:
  explicit StandinSession(std::string_view program);

  const Knobs& knobs() const { return knobs_; }
  const EventLog& log() const { return log_; }

  // Opens the shutdown event `name` (see named_objects.h) and blocks until it is signalled.
  // With ignore_shutdown set, a seen request is logged and the call never returns. Returns
  // false when the event cannot be opened or created (logged).
  bool wait_for_shutdown_event(const wchar_t* name) const;

  // Blocks for good (a program that refuses to exit).
  [[noreturn]] void block_forever() const;

 private:
  Knobs knobs_;
  EventLog log_;
  UniqueHandle held_file_;
};

}  // namespace korvanta::standin
