#include "common/standin_session.h"

#include <windows.h>

#include "common/named_objects.h"
#include "core/clock.h"
#include "core/failure.h"
#include "core/text.h"

namespace korvanta::standin {
namespace {

constexpr Millis FOREVER_STEP{60'000};

}  // namespace

StandinSession::StandinSession(std::string_view program)
    : knobs_(Knobs::load(program)), log_(program, knobs_.text("log")) {
  log_.line("started");
  const std::string hold_path = knobs_.text("hold_file");
  if (hold_path.empty()) return;
  held_file_.reset(CreateFileW(widen(hold_path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (held_file_) {
    log_.line("holding " + hold_path);
  } else {
    log_.line("hold_file failed: " + Failure::last_os_error().full_text());
  }
}

bool StandinSession::wait_for_shutdown_event(const wchar_t* name) const {
  auto event = open_shutdown_event(name);
  if (!event) {
    log_.line("shutdown event unavailable: " + event.error().full_text());
    return false;
  }
  if (event->was_stale) log_.line("stale shutdown event reset");
  log_.line("waiting for shutdown event");
  WaitForSingleObject(event->handle.get(), INFINITE);
  log_.line("shutdown event seen");
  if (knobs_.flag("ignore_shutdown")) {
    log_.line("shutdown ignored");
    block_forever();
  }
  return true;
}

void StandinSession::block_forever() const {
  for (;;) clock().sleep(FOREVER_STEP);
}

}  // namespace korvanta::standin
