#include "guncelle/service_control.h"

#include <array>
#include <string>

#include "core/clock.h"
#include "guncelle/proc_system.h"
#include "guncelle/process_control.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

namespace {

constexpr std::array<std::string_view, 8> STATE_NAMES = {
    "UNKNOWN", "STOPPED", "START_PENDING", "STOP_PENDING",
    "RUNNING", "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};

}  // namespace

std::string_view service_state_name(std::uint32_t state) {
  return state < STATE_NAMES.size() ? STATE_NAMES[state] : STATE_NAMES[0];
}

ServiceQuery query_service() {
  ServiceQuery query;
  auto service = proc_system().open_service(SERVICE_NAME, ServiceAccess::QUERY_STATUS);
  if (!service) return query;
  query.found = true;
  if (const auto status = service->query_status()) {
    query.state = status->state;
    query.pid = status->pid;
  }
  return query;
}

bool service_is_running() {
  const ServiceQuery query = query_service();
  return query.found && query.state == SERVICE_STATE_RUNNING;
}

void disable_service_recovery() {
  auto service = proc_system().open_service(SERVICE_NAME, ServiceAccess::CHANGE_CONFIG);
  if (!service) return;
  service->delete_failure_actions();
  setup_log("[SETUP SERVICE] recovery disabled");
}

ServiceStopResult stop_service() {
  ServiceStopResult result{.pid = 0, .stopped = true, .process_exited = true};
  ServiceStatus last;
  {
    auto service = proc_system().open_service(SERVICE_NAME, ServiceAccess::STOP_AND_QUERY);
    if (!service) return result;
    setup_log("[SETUP SERVICE] stop_requested");
    service->send_stop();
    const Millis start = clock().now();
    for (;;) {
      last = service->query_status().value_or(ServiceStatus{});
      setup_log("[SETUP SERVICE] state=" + std::string(service_state_name(last.state)) +
                " pid=" + std::to_string(last.pid));
      if (last.state == SERVICE_STATE_STOPPED || last.state == 0) break;
      if (elapsed_since(start) > Millis(SERVICE_STOP_LIMIT_MS)) break;
      clock().sleep(Millis(SERVICE_STOP_POLL_MS));
    }
  }  // manager and service handles closed here, before the process waits
  result.pid = last.pid;
  result.stopped = last.state == SERVICE_STATE_STOPPED || last.state == 0;
  if (last.pid != 0 && !wait_process_exit(last.pid, SERVICE_PROCESS_WAIT_MS)) {
    terminate_process(last.pid, METHOD_SERVICE_PID);
    result.process_exited = wait_process_exit(last.pid, SERVICE_PROCESS_WAIT_AFTER_KILL_MS);
  }
  return result;
}

}  // namespace korvanta::setup
