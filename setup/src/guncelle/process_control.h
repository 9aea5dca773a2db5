// Waiting for a process to end, and ending it by force with a logged reason. A forced
// termination is always followed by a bounded wait and a line saying whether the process is
// gone, so the log shows every kill and its outcome.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvanta::setup {

// Method labels of forced terminations, one per step that orders one.
inline constexpr std::string_view METHOD_AGENT_TIMEOUT = "TerminateProcess";
inline constexpr std::string_view METHOD_AGENT_REMAINING = "agent-remaining";
inline constexpr std::string_view METHOD_SERVICE_PID = "service-pid";
inline constexpr std::string_view METHOD_UI_FORCE = "ui-force";
inline constexpr std::string_view METHOD_UI_REMAINING = "ui-remaining";
inline constexpr std::string_view METHOD_RESTART_MANAGER = "restart-manager";
inline constexpr std::string_view METHOD_PATH_MATCH = "path-match";

// Wait after every forced termination.
inline constexpr int TERMINATE_WAIT_MS = 5000;
inline constexpr std::uint32_t TERMINATE_EXIT_CODE = 1;

// True when the process is known to have ended within `timeout_ms`. Pid 0, and a process that
// cannot be opened, count as ended at once.
bool wait_process_exit(std::uint32_t pid, int timeout_ms);

// Logs "[SETUP] pid={} shutdown_method={}", terminates the process (exit code 1; a failure is
// not examined), waits up to 5000 ms and logs "[SETUP] pid={} wait_result={} still_alive={}".
void terminate_process(std::uint32_t pid, std::string_view method);

// "[SETUP] pid={} wait_result={} still_alive={}".
void log_wait_result(std::uint32_t pid, bool exited);

}  // namespace korvanta::setup
