#include "guncelle/component_shutdown.h"

#include <string>

#include "core/clock.h"
#include "core/text.h"
#include "guncelle/named_objects.h"
#include "guncelle/proc_system.h"
#include "guncelle/process_control.h"
#include "guncelle/process_inventory.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

void stop_agents() {
  const std::vector<std::uint32_t> agents = pids_named(AGENT_PROCESS_NAME);
  setup_log("[SETUP] agent_pids_before=" + format_pid_list(agents));
  signal_named_event(AGENT_SHUTDOWN_EVENT);
  for (std::uint32_t pid : agents) {
    setup_log("[SETUP] pid=" + std::to_string(pid) + " shutdown_method=AgentShutdown");
    const bool exited = wait_process_exit(pid, AGENT_EXIT_WAIT_MS);
    log_wait_result(pid, exited);
    if (!exited) terminate_process(pid, METHOD_AGENT_TIMEOUT);
  }
  for (int pass = 0; pass < AGENT_RECHECK_PASSES; ++pass) {
    const std::vector<std::uint32_t> remaining = pids_named(AGENT_PROCESS_NAME);
    if (remaining.empty()) break;
    for (std::uint32_t pid : remaining) terminate_process(pid, METHOD_AGENT_REMAINING);
  }
  setup_log("[SETUP] remaining_agent_count=" +
            std::to_string(pids_named(AGENT_PROCESS_NAME).size()));
}

void stop_desktop_app() {
  ProcSystem& os = proc_system();
  const std::vector<ProcessRecord> before = ui_processes();
  for (const ProcessRecord& app : before) os.write_shutdown_marker(app.pid);
  signal_named_event(APP_SHUTDOWN_EVENT);
  setup_log("[SETUP] ui_pids_before=" + format_pid_list(pids_of(before)));
  setup_log("[SETUP] ui shutdown wait_ms=" + std::to_string(UI_GRACE_MS));
  clock().sleep(Millis(UI_GRACE_MS));

  const std::vector<ProcessRecord> after = ui_processes();
  setup_log("[SETUP] ui_pids_after_event=" + format_pid_list(pids_of(after)));
  for (const ProcessRecord& app : after) {
    setup_log("[SETUP] pid=" + std::to_string(app.pid) +
              " shutdown_method=TerminateProcess path=" + app.path);
    terminate_process(app.pid, METHOD_UI_FORCE);
    log_wait_result(app.pid, wait_process_exit(app.pid, UI_FORCE_WAIT_MS));
  }
  for (int pass = 0; pass < UI_RECHECK_PASSES; ++pass) {
    const std::vector<ProcessRecord> remaining = ui_processes();
    if (remaining.empty()) break;
    for (const ProcessRecord& app : remaining) terminate_process(app.pid, METHOD_UI_REMAINING);
    clock().sleep(Millis(UI_RECHECK_PAUSE_MS));
  }
  setup_log("[SETUP] old_ui_count=" + std::to_string(ui_process_count()));
}

bool stop_desktop_app_and_wait() {
  stop_desktop_app();
  return wait_single_instance_free(UI_MUTEX_WAIT_MS);
}

}  // namespace korvanta::setup
