#include "guncelle/process_control.h"

#include <string>

#include "core/text.h"
#include "guncelle/proc_system.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

bool wait_process_exit(std::uint32_t pid, int timeout_ms) {
  if (pid == 0) return true;
  const ProcessWait outcome = proc_system().wait_process(pid, Millis(timeout_ms));
  return outcome != ProcessWait::TIMED_OUT;
}

void log_wait_result(std::uint32_t pid, bool exited) {
  setup_log("[SETUP] pid=" + std::to_string(pid) + " wait_result=" + bool_text(exited) +
            " still_alive=" + bool_text(!exited));
}

void terminate_process(std::uint32_t pid, std::string_view method) {
  setup_log("[SETUP] pid=" + std::to_string(pid) + " shutdown_method=" + std::string(method));
  proc_system().terminate_process(pid, TERMINATE_EXIT_CODE);
  log_wait_result(pid, wait_process_exit(pid, TERMINATE_WAIT_MS));
}

}  // namespace korvanta::setup
