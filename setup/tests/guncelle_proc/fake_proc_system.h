// A scripted machine for the process, service and lock operations: processes with names,
// paths and behaviours (exit on an event after a delay, ignore kills, come back after a kill,
// hold the single-instance mutex), one service with a scripted stop, and lock holders. Time is
// the FakeClock's: a blocking wait advances it by what the wait would have cost.
//
// Every call that changes something, or that blocks, is recorded in trace() so a test can
// check the order of markers, events, waits and kills.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "guncelle/proc_system.h"

namespace korvanta::setup::testing {

struct FakeProcess {
  std::uint32_t pid = 0;
  std::string name;
  std::string path;
  std::uint32_t session = 1;
  std::optional<std::uint32_t> rid = 0x3000;
  bool session_unreadable = false;
  // Behaviour.
  std::string exit_on_event;     // exits this long after the named event is set...
  Millis exit_delay{0};
  bool unkillable = false;       // TerminateProcess fails and it goes on
  int respawns = 0;              // after a kill, comes back this many times under a new pid
  Millis respawn_delay{0};       // ...this long after the kill
  bool holds_mutex = false;      // holds the single-instance mutex while alive
  bool cannot_open = false;      // OpenProcess(SYNCHRONIZE) fails
  // State.
  std::optional<Millis> starts_at;  // not in the table before this time
  std::optional<Millis> exits_at;
};

struct FakeService {
  bool installed = false;
  bool deny_stop = false;          // open with STOP access fails
  bool deny_config = false;        // open with CHANGE_CONFIG fails
  std::uint32_t state = 4;         // state before the stop
  std::uint32_t pid = 0;           // service process (a FakeProcess pid)
  std::optional<Millis> stops_after;       // after STOP; nullopt: never reaches STOPPED
  std::optional<Millis> process_lingers;   // process ends this long after STOPPED; nullopt: never
  int queries_before_failure = -1;         // status queries that succeed before they fail (-1: all)
  // Records.
  int stop_requests = 0;
  int failure_actions_deleted = 0;
  std::optional<Millis> stop_sent_at;
};

struct FakeHolder {
  LockHolder holder;
  std::string file;  // which installed program it keeps locked
};

class FakeProcSystem : public ProcSystem {
 public:
  explicit FakeProcSystem(FakeClock& clock) : clock_(clock) {}

  // --- scripting
  FakeProcess& add(std::uint32_t pid, std::string name, std::string path);
  FakeProcess& process(std::uint32_t pid);
  bool alive(std::uint32_t pid) const;
  std::uint32_t self_pid = 100;
  bool snapshot_fails = false;
  std::set<std::string> existing_events;  // events a running program already created
  bool mutex_held_forever = false;
  bool mutex_probe_fails = false;
  FakeService service;
  std::vector<FakeHolder> holders;
  bool files_installed = false;  // the three installed programs exist
  Millis rm_list_cost{0};        // virtual time one Restart Manager listing takes
  std::uint32_t next_pid = 9000;

  // --- records
  const std::vector<std::string>& trace() const { return trace_; }
  std::vector<std::string> trace_matching(std::string_view prefix) const;
  int mutex_probes = 0;
  std::vector<Millis> mutex_probe_times;

  // --- ProcSystem
  std::uint32_t current_process_id() override { return self_pid; }
  std::vector<ProcessEntry> list_processes() override;
  std::optional<std::uint32_t> process_session_id(std::uint32_t pid) override;
  std::string process_image_path(std::uint32_t pid) override;
  std::optional<std::uint32_t> process_integrity_rid(std::uint32_t pid) override;
  ProcessWait wait_process(std::uint32_t pid, Millis timeout) override;
  bool terminate_process(std::uint32_t pid, std::uint32_t exit_code) override;
  bool set_existing_event(std::string_view name) override;
  void create_signalled_event(std::string_view name, std::string_view sddl) override;
  MutexProbe probe_mutex(std::string_view name) override;
  std::unique_ptr<ServiceConnection> open_service(std::string_view name,
                                                  ServiceAccess access) override;
  void write_shutdown_marker(std::uint32_t pid) override;
  std::vector<LockHolder> list_lock_holders(const std::vector<std::string>& paths) override;
  void shutdown_lock_holders(const std::vector<std::string>& paths) override;
  Status wait_files_unlocked(const std::vector<std::string>& paths) override;
  std::string lock_state(const std::string& path) override;

  // Service status at the current virtual time (used by the fake connection).
  std::optional<ServiceStatus> service_status();
  void record(std::string entry) { trace_.push_back(std::move(entry)); }

 private:
  void fire_event(std::string_view name);
  bool file_locked(const std::string& path) const;
  FakeProcess* find(std::uint32_t pid);

  FakeClock& clock_;
  std::deque<FakeProcess> processes_;  // stable references for add()
  std::vector<std::string> trace_;
  int service_queries_ = 0;
};

}  // namespace korvanta::setup::testing
