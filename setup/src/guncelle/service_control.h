// The product's Windows service as the installer sees it: its status, its recovery settings
// and a controlled stop. A stop asks the service control manager first and polls; a service
// process that outlives the stop is given time and then killed. Nothing here fails towards the
// caller: a missing service counts as stopped, a failed status query as state 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvanta::setup {

// Result of query_service.
struct ServiceQuery {
  bool found = false;       // manager and service could be opened for status queries
  std::uint32_t state = 0;  // dwCurrentState; 0 when the status query failed
  std::uint32_t pid = 0;    // dwProcessId; 0 without a process or when the query failed
};

// Result of stop_service.
struct ServiceStopResult {
  std::uint32_t pid = 0;        // pid of the last status query of the stop loop
  bool stopped = false;         // last state STOPPED or 0, or no manager/service to stop
  bool process_exited = false;  // the service process is known to have ended (or had no pid)
};

inline constexpr std::uint32_t SERVICE_STATE_STOPPED = 1;
inline constexpr std::uint32_t SERVICE_STATE_RUNNING = 4;

// Bounds of the controlled stop.
inline constexpr int SERVICE_STOP_POLL_MS = 150;
inline constexpr int SERVICE_STOP_LIMIT_MS = 15'000;
inline constexpr int SERVICE_PROCESS_WAIT_MS = 8000;
inline constexpr int SERVICE_PROCESS_WAIT_AFTER_KILL_MS = 4000;

// "STOPPED", "START_PENDING", ... "PAUSED" for 1..7; "UNKNOWN" for anything else (0 included).
std::string_view service_state_name(std::uint32_t state);

ServiceQuery query_service();
// found and RUNNING, from one query.
bool service_is_running();

// Deletes the service's failure actions so that a service process killed during the install
// is not restarted by the service control manager; logs "[SETUP SERVICE] recovery disabled"
// once the call was made. Silent when the service cannot be opened for configuration.
void disable_service_recovery();

// Sends STOP and polls every 150 ms (logging "[SETUP SERVICE] state={} pid={}") until STOPPED,
// a failed query, or more than 15 s; then waits 8000 ms for the service process and, if it
// remains, kills it ("service-pid") and waits 4000 ms more. Logs nothing when the service is
// not installed.
ServiceStopResult stop_service();

}  // namespace korvanta::setup
