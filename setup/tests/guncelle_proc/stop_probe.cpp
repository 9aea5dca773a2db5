// TEST-ONLY driver (never shipped): runs the installer's stop sequence, or one of its
// operations, on a Wine machine with the installer log going to a given file, so end-to-end
// scripts can check what the real Win32 calls did.
//
//   stop_probe.exe <log path> stop [--restart-app-after-ui-stop <event log>]
//   stop_probe.exe <log path> stop-service | stop-agents | stop-app | mutex-free <ms>
//   stop_probe.exe <log path> noop
//   stop_probe.exe <log path> steps     (cost of each building block, for the benchmark)
//
// Prints "result=OK" or "result=ERROR text=<top text>" and "elapsed_ms=<n>" (time of the
// operation inside this process). Exit code 0 on success, 1 on a failure.
//
// --restart-app-after-ui-stop starts the installed Korvanta.exe again right after the
// desktop application stop (at the holder listing that follows it) and waits until the new
// copy is waiting for its shutdown event, as a program that restarts itself would: the
// escalation passes must catch it by its path.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/text.h"
#include "core/win_handle.h"
#include "guncelle/component_shutdown.h"
#include "guncelle/named_objects.h"
#include "guncelle/proc_system.h"
#include "guncelle/process_inventory.h"
#include "guncelle/service_control.h"
#include "guncelle/stop_sequence.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"

namespace {

using namespace korvanta;
using namespace korvanta::setup;

int count_lines_with(const std::string& path, const std::string& needle) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
  return n;
}

// Forwards everything to the real implementation; starts the application again once, at the
// second holder listing (the one right after the desktop application stop).
class RestartingSystem final : public ProcSystem {
 public:
  RestartingSystem(ProcSystem& real, std::string event_log) : real_(real), event_log_(event_log) {}

  std::uint32_t current_process_id() override { return real_.current_process_id(); }
  std::vector<ProcessEntry> list_processes() override { return real_.list_processes(); }
  std::optional<std::uint32_t> process_session_id(std::uint32_t pid) override {
    return real_.process_session_id(pid);
  }
  std::string process_image_path(std::uint32_t pid) override {
    return real_.process_image_path(pid);
  }
  std::optional<std::uint32_t> process_integrity_rid(std::uint32_t pid) override {
    return real_.process_integrity_rid(pid);
  }
  ProcessWait wait_process(std::uint32_t pid, Millis timeout) override {
    return real_.wait_process(pid, timeout);
  }
  bool terminate_process(std::uint32_t pid, std::uint32_t code) override {
    return real_.terminate_process(pid, code);
  }
  bool set_existing_event(std::string_view name) override { return real_.set_existing_event(name); }
  void create_signalled_event(std::string_view name, std::string_view sddl) override {
    real_.create_signalled_event(name, sddl);
  }
  MutexProbe probe_mutex(std::string_view name) override { return real_.probe_mutex(name); }
  std::unique_ptr<ServiceConnection> open_service(std::string_view name,
                                                  ServiceAccess access) override {
    return real_.open_service(name, access);
  }
  void write_shutdown_marker(std::uint32_t pid) override { real_.write_shutdown_marker(pid); }
  std::vector<LockHolder> list_lock_holders(const std::vector<std::string>& paths) override {
    if (++listings_ == 2) restart_app();
    return real_.list_lock_holders(paths);
  }
  void shutdown_lock_holders(const std::vector<std::string>& paths) override {
    real_.shutdown_lock_holders(paths);
  }
  Status wait_files_unlocked(const std::vector<std::string>& paths) override {
    return real_.wait_files_unlocked(paths);
  }
  std::string lock_state(const std::string& path) override { return real_.lock_state(path); }

 private:
  void restart_app() {
    const std::string needle = "waiting for shutdown event";
    const int before = count_lines_with(event_log_, needle);
    std::wstring command = L"\"" + widen(install_path(APP_EXE_NAME)) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
      std::printf("restart=FAILED\n");
      return;
    }
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    for (int i = 0; i < 400 && count_lines_with(event_log_, needle) <= before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("restarted_pid=%lu\n", static_cast<unsigned long>(pi.dwProcessId));
  }

  ProcSystem& real_;
  std::string event_log_;
  int listings_ = 0;
};

template <class F>
void time_step(const char* name, int repeats, F&& step) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) step();
  const auto total = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  std::printf("step %-22s %8.2f ms\n", name, total.count() / 1000.0 / repeats);
}

void time_steps() {
  const std::vector<std::string> programs = installed_programs();
  time_step("snapshot_processes", 20, [] { snapshot_processes(); });
  time_step("query_service", 10, [] { query_service(); });
  time_step("disable_recovery", 10, [] { disable_service_recovery(); });
  time_step("stop_service", 10, [] { stop_service(); });
  time_step("signal_named_event", 10, [] { signal_named_event("Local\\Korvanta.BenchEvent"); });
  time_step("mutex_probe", 20, [] { wait_single_instance_free(0); });
  time_step("list_lock_holders", 10, [&] { proc_system().list_lock_holders(programs); });
  time_step("shutdown_lock_holders", 10, [&] { proc_system().shutdown_lock_holders(programs); });
  time_step("wait_files_unlocked", 10, [&] { (void)proc_system().wait_files_unlocked(programs); });
  time_step("lock_state", 30, [&] { proc_system().lock_state(programs[0]); });
  time_step("setup_log line", 50, [] { setup_log("[BENCH] line"); });
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The test scripts tell a run that never got here from one that failed (tests/harness/e2e.sh).
  std::fputs("started\n", stderr);
  if (argc < 3) {
    std::fprintf(stderr, "usage: stop_probe <log path> <operation> [args]\n");
    return 64;
  }
  ScopedLogPath log_path(narrow(argv[1]));
  const std::string operation = narrow(argv[2]);
  std::unique_ptr<RestartingSystem> restarting;
  std::unique_ptr<ScopedProcSystem> scoped;
  if (argc >= 5 && narrow(argv[3]) == "--restart-app-after-ui-stop") {
    restarting = std::make_unique<RestartingSystem>(proc_system(), narrow(argv[4]));
    scoped = std::make_unique<ScopedProcSystem>(*restarting);
  }

  const auto start = std::chrono::steady_clock::now();
  Status result;
  if (operation == "stop") {
    result = stop_running_product();
  } else if (operation == "stop-service") {
    const ServiceStopResult r = stop_service();
    std::printf("pid=%u stopped=%s process_exited=%s\n", r.pid, bool_text(r.stopped),
                bool_text(r.process_exited));
  } else if (operation == "stop-agents") {
    stop_agents();
  } else if (operation == "stop-app") {
    stop_desktop_app();
  } else if (operation == "mutex-free" && argc >= 4) {
    if (!wait_single_instance_free(std::stoi(narrow(argv[3])))) result = fail("STILL_HELD");
  } else if (operation == "steps") {
    time_steps();
  } else if (operation != "noop") {
    std::fprintf(stderr, "unknown operation\n");
    return 64;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (result) {
    std::printf("result=OK\n");
  } else {
    std::printf("result=ERROR text=%s\n", result.error().top_text().c_str());
  }
  std::printf("elapsed_ms=%lld\n", static_cast<long long>(elapsed.count()));
  return result ? 0 : 1;
}
