#include "guncelle/stop_sequence.h"

#include "core/clock.h"
#include "core/text.h"
#include "guncelle/component_shutdown.h"
#include "guncelle/named_objects.h"
#include "guncelle/proc_system.h"
#include "guncelle/process_control.h"
#include "guncelle/process_inventory.h"
#include "guncelle/service_control.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

const std::array<std::string, 3> INSTALLED_PROGRAMS = {
    install_path(APP_EXE_NAME), install_path(SERVICE_EXE_NAME), install_path(AGENT_EXE_NAME)};

std::vector<std::string> installed_programs() {
  return {INSTALLED_PROGRAMS.begin(), INSTALLED_PROGRAMS.end()};
}

namespace {

std::vector<LockHolder> list_holders() {
  return proc_system().list_lock_holders(installed_programs());
}

// The three conditions under which the old installation counts as gone, evaluated in this
// order and stopping at the first that fails.
bool installation_free() {
  if (!proc_system().wait_files_unlocked(installed_programs())) return false;
  if (!ui_processes().empty()) return false;
  return wait_single_instance_free(PASS_MUTEX_WAIT_MS);
}

Status succeed(ShutdownSummary& summary) {
  summary.replace_started = true;
  write_shutdown_summary(summary);
  return {};
}

std::string holder_lines_count(std::string_view label, std::size_t count) {
  return "[RESTART MANAGER] " + std::string(label) + " count=" + std::to_string(count);
}

}  // namespace

void write_shutdown_summary(const ShutdownSummary& s) {
  ProcSystem& os = proc_system();
  const std::string_view initial =
      service_state_name(s.service_found ? s.service_initial_state : 0);
  setup_log("INSTALL SHUTDOWN SUMMARY");
  setup_log("========================");
  setup_log("service_initial_state=" + std::string(initial) +
            " service_pid=" + std::to_string(s.service_initial_pid) +
            " service_stopped=" + bool_text(s.service_stopped));
  setup_log("agent_pids_before=" + format_pid_list(s.agent_pids_before));
  setup_log("agent_pids_after=" + format_pid_list(pids_named(AGENT_PROCESS_NAME)));
  setup_log("ui_pids_before=" + format_pid_list(s.ui_pids_before));
  setup_log("ui_pids_after=" + format_pid_list(ui_pids()));
  setup_log("restart_manager_before=" + std::to_string(s.holders_before.size()) +
            " restart_manager_after=" + std::to_string(s.holders_now.size()));
  setup_log("remaining_lock_holders=" + std::to_string(s.holders_now.size()));
  setup_log("lock_test_app=" + os.lock_state(INSTALLED_PROGRAMS[0]));
  setup_log("lock_test_service=" + os.lock_state(INSTALLED_PROGRAMS[1]));
  setup_log("lock_test_agent=" + os.lock_state(INSTALLED_PROGRAMS[2]));
  setup_log(std::string("replace_started=") + (s.replace_started ? "YES" : "NO"));
}

Status stop_running_product() {
  ProcSystem& os = proc_system();
  ShutdownSummary summary;

  const ServiceQuery initial = query_service();
  summary.service_found = initial.found;
  summary.service_initial_state = initial.state;
  summary.service_initial_pid = initial.pid;
  setup_log("[SETUP SERVICE] initial_state=" +
            std::string(service_state_name(initial.found ? initial.state : 0)) +
            " pid=" + std::to_string(initial.pid));

  log_process_snapshot("before");
  summary.agent_pids_before = pids_named(AGENT_PROCESS_NAME);
  summary.ui_pids_before = ui_pids();
  summary.holders_before = list_holders();
  setup_log(holder_lines_count("before", summary.holders_before.size()));

  disable_service_recovery();
  const ServiceStopResult service = stop_service();
  summary.service_stopped = service.stopped;
  setup_log(std::string("[SETUP SERVICE] stop_requested state=") +
            (service.stopped ? "STOPPED" : "NOT_STOPPED") + " pid=" +
            std::to_string(service.pid) + " process_exit=" + bool_text(service.process_exited));

  stop_agents();
  stop_desktop_app();

  summary.holders_now = list_holders();
  setup_log(holder_lines_count("after_shutdown", summary.holders_now.size()));
  for (const LockHolder& h : summary.holders_now) {
    setup_log("[RESTART MANAGER] file_lock pid=" + std::to_string(h.pid) + " app=" + h.app_name +
              " svc=" + h.service_name + " session=" + std::to_string(h.session_id) +
              " restartable=" + bool_text(h.restartable) + " status=" + std::to_string(h.status));
  }
  os.shutdown_lock_holders(installed_programs());

  for (int pass = 1; pass <= ESCALATION_PASSES; ++pass) {
    summary.holders_now = list_holders();
    std::vector<std::uint32_t> product_holders;
    std::size_t foreign = 0;
    for (const LockHolder& h : summary.holders_now) {
      if (is_product_pid(h.pid)) {
        product_holders.push_back(h.pid);
      } else {
        ++foreign;
      }
    }
    for (std::uint32_t pid : product_holders) terminate_process(pid, METHOD_RESTART_MANAGER);
    for (const ProcessRecord& record : product_processes()) {
      terminate_process(record.pid, METHOD_PATH_MATCH);
    }
    if (installation_free()) return succeed(summary);
    setup_log("[SETUP] retry=" + std::to_string(pass) +
              " remaining_rm=" + std::to_string(summary.holders_now.size()) +
              " foreign=" + std::to_string(foreign));
    clock().sleep(Millis(ESCALATION_PAUSE_MS));
  }

  summary.holders_now = list_holders();
  log_process_snapshot("abort");
  setup_log("[SETUP CLOSE FAILURE] remaining_processes:");
  for (const ProcessRecord& r : product_processes()) {
    setup_log("  name=" + r.name + " pid=" + std::to_string(r.pid) + " path=" + r.path);
  }
  if (installation_free()) return succeed(summary);
  write_shutdown_summary(summary);

  std::string foreign_list;
  for (const LockHolder& h : summary.holders_now) {
    if (h.pid == 0 || is_product_pid(h.pid)) continue;
    if (!foreign_list.empty()) foreign_list += ", ";
    foreign_list += std::to_string(h.pid) + ":" + h.app_name;
  }
  if (foreign_list.empty()) return fail(std::string(OLD_PROCESSES_REMAIN));
  return fail(std::string(FOREIGN_LOCK_PREFIX) + foreign_list);
}

}  // namespace korvanta::setup
