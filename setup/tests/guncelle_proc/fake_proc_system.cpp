/*
 * Answers every ProcSystem query from an in-memory table of FakeProcess records and one
 * FakeService, with all time taken from the shared FakeClock. A process's liveness is never
 * stored: alive() derives it from starts_at and exits_at against the current virtual time, so a
 * kill, an event-driven exit or a respawn is expressed only by setting those times, and every
 * later query, wait or lock check sees the change. The service's reported state is likewise
 * computed from when the first stop was sent. The private FakeServiceConnection holds references
 * into its FakeProcSystem and clock and writes its records back there, so it must not outlive
 * them.
 */
#include "fake_proc_system.h"

#include <stdexcept>

#include "core/text.h"
#include "lib/install_layout.h"

namespace korvanta::setup::testing {

// processes_ is a deque, so the returned reference stays valid while later add() calls and
// respawns append. A pid added twice is shadowed by its first record in find() and alive().
FakeProcess& FakeProcSystem::add(std::uint32_t pid, std::string name, std::string path) {
  FakeProcess p;
  p.pid = pid;
  p.name = std::move(name);
  p.path = std::move(path);
  processes_.push_back(std::move(p));
  return processes_.back();
}

// Returns the first record with this pid, dead or alive; records are never removed.
FakeProcess* FakeProcSystem::find(std::uint32_t pid) {
  for (FakeProcess& p : processes_) {
    if (p.pid == pid) return &p;
  }
  return nullptr;
}

// Throws on an unknown pid, so a scripting mistake fails loudly instead of dereferencing null.
FakeProcess& FakeProcSystem::process(std::uint32_t pid) {
  FakeProcess* p = find(pid);
  if (p == nullptr) throw std::logic_error("no fake process " + std::to_string(pid));
  return *p;
}

// Alive from starts_at inclusive until exits_at exclusive: with starts_at 1000 and exits_at 1500
// it is alive at 1000 and 1499, but not at 1500. An unknown pid is not alive.
bool FakeProcSystem::alive(std::uint32_t pid) const {
  for (const FakeProcess& p : processes_) {
    if (p.pid == pid) {
      return (!p.starts_at || clock_.now() >= *p.starts_at) &&
             (!p.exits_at || clock_.now() < *p.exits_at);
    }
  }
  return false;
}

std::vector<std::string> FakeProcSystem::trace_matching(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const std::string& t : trace_) {
    if (t.starts_with(prefix)) out.push_back(t);
  }
  return out;
}

// A failed snapshot yields nothing, not even the installer. Otherwise the installer's own entry
// comes first, so a test that also adds self_pid sees that pid twice.
std::vector<ProcessEntry> FakeProcSystem::list_processes() {
  std::vector<ProcessEntry> entries;
  if (snapshot_fails) return entries;
  entries.push_back({self_pid, "KorvantaSetup.exe"});
  for (const FakeProcess& p : processes_) {
    if (alive(p.pid)) entries.push_back({p.pid, p.name});
  }
  return entries;
}

// An unreadable session looks the same to the caller as a dead or unknown process.
std::optional<std::uint32_t> FakeProcSystem::process_session_id(std::uint32_t pid) {
  FakeProcess* p = find(pid);
  if (p == nullptr || !alive(pid) || p->session_unreadable) return std::nullopt;
  return p->session;
}

// An alive process scripted with an empty path returns the same empty string as a dead one, which
// is how tests model an unreadable path.
std::string FakeProcSystem::process_image_path(std::uint32_t pid) {
  FakeProcess* p = find(pid);
  if (p == nullptr || !alive(pid)) return {};
  return p->path;
}

// rid is itself optional, so an alive process can still give nullopt.
std::optional<std::uint32_t> FakeProcSystem::process_integrity_rid(std::uint32_t pid) {
  FakeProcess* p = find(pid);
  if (p == nullptr || !alive(pid)) return std::nullopt;
  return p->rid;
}

// The wait is recorded before the lookup, so waits on unknown or dead pids still show in the
// trace. An exit within the timeout advances the clock only to that exit: with now 0, exits_at 700
// and timeout 1500, it advances 700 and returns EXITED. An exit exactly at the timeout still
// counts as EXITED.
ProcessWait FakeProcSystem::wait_process(std::uint32_t pid, Millis timeout) {
  record("wait " + std::to_string(pid) + " " + std::to_string(timeout.count()));
  FakeProcess* p = find(pid);
  if (p == nullptr || !alive(pid) || p->cannot_open) return ProcessWait::NOT_OPENED;
  if (p->exits_at && *p->exits_at <= clock_.now() + timeout) {
    clock_.advance(*p->exits_at - clock_.now());
    return ProcessWait::EXITED;
  }
  clock_.advance(timeout);
  return ProcessWait::TIMED_OUT;
}

// The kill is recorded even when it fails. Setting exits_at to now makes the process dead at once.
// A respawn is a copy under next_pid with one respawn fewer, no exit time and a start after
// respawn_delay, so a zero delay makes it alive immediately; it keeps the event, mutex and kill
// behaviour.
bool FakeProcSystem::terminate_process(std::uint32_t pid, std::uint32_t exit_code) {
  record("kill " + std::to_string(pid) + " code=" + std::to_string(exit_code));
  FakeProcess* p = find(pid);
  if (p == nullptr || !alive(pid) || p->unkillable) return false;
  p->exits_at = clock_.now();
  if (p->respawns > 0) {
    FakeProcess copy = *p;
    copy.pid = next_pid++;
    copy.respawns = p->respawns - 1;
    copy.exits_at.reset();
    copy.starts_at = clock_.now() + p->respawn_delay;
    processes_.push_back(std::move(copy));
  }
  return true;
}

// Only processes alive now react; an event set before a process starts has no effect on it. An
// earlier scheduled exit is kept: exits_at 200 stays when the event would give 300.
void FakeProcSystem::fire_event(std::string_view name) {
  for (FakeProcess& p : processes_) {
    if (alive(p.pid) && p.exit_on_event == name) {
      const Millis at = clock_.now() + p.exit_delay;
      if (!p.exits_at || at < *p.exits_at) p.exits_at = at;
    }
  }
}

// Returns false without recording when no program created the event, leaving creation to the
// caller.
bool FakeProcSystem::set_existing_event(std::string_view name) {
  if (!existing_events.contains(std::string(name))) return false;
  record("event-set " + std::string(name));
  fire_event(name);
  return true;
}

// Creating the event also fires it, so waiting processes react the same as to set_existing_event.
void FakeProcSystem::create_signalled_event(std::string_view name, std::string_view sddl) {
  record("event-create " + std::string(name) + " " + std::string(sddl));
  fire_event(name);
}

// The name is ignored. The count and time are recorded before the outcome, so failed probes are
// counted too. A failing probe takes precedence over held_forever, which takes precedence over
// alive holders.
MutexProbe FakeProcSystem::probe_mutex(std::string_view) {
  ++mutex_probes;
  mutex_probe_times.push_back(clock_.now());
  if (mutex_probe_fails) return MutexProbe::FAILED;
  if (mutex_held_forever) return MutexProbe::HELD;
  for (const FakeProcess& p : processes_) {
    if (p.holds_mutex && alive(p.pid)) return MutexProbe::HELD;
  }
  return MutexProbe::FREE;
}

// The counter rises on every call, failed ones included: with queries_before_failure 2, the first
// two calls answer and the third returns nullopt; -1 never fails. After a stop, the tests read
// state 3 as STOP_PENDING with the pid and state 1 with pid 0 as STOPPED. With stops_after 450 and
// a stop at 0, queries at 0, 150 and 300 are pending and the query at 450 sees STOPPED. With no
// stops_after it stays pending forever.
std::optional<ServiceStatus> FakeProcSystem::service_status() {
  ++service_queries_;
  if (service.queries_before_failure >= 0 && service_queries_ > service.queries_before_failure) {
    return std::nullopt;
  }
  if (!service.stop_sent_at) return ServiceStatus{service.state, service.pid};
  if (service.stops_after && clock_.now() >= *service.stop_sent_at + *service.stops_after) {
    return ServiceStatus{1, 0};
  }
  return ServiceStatus{3, service.pid};
}

namespace {

// The destructor records service-close, so the trace shows when the caller released the
// connection.
class FakeServiceConnection final : public ServiceConnection {
 public:
  FakeServiceConnection(FakeProcSystem& system, FakeClock& clock) : system_(system), clock_(clock) {}
  ~FakeServiceConnection() override { system_.record("service-close"); }

  std::optional<ServiceStatus> query_status() override { return system_.service_status(); }

  // Every call is counted, but only the first fixes stop_sent_at, so repeated stops do not push
  // the stop time back. The service process is scheduled to exit at stop + stops_after +
  // process_lingers only when both are set, its pid is non-zero and it is alive; otherwise it
  // never exits on its own.
  void send_stop() override {
    FakeService& s = system_.service;
    ++s.stop_requests;
    system_.record("service-stop");
    if (s.stop_sent_at) return;
    s.stop_sent_at = clock_.now();
    if (s.stops_after && s.process_lingers && s.pid != 0 && system_.alive(s.pid)) {
      system_.process(s.pid).exits_at = clock_.now() + *s.stops_after + *s.process_lingers;
    }
  }

  // Always succeeds.
  bool delete_failure_actions() override {
    ++system_.service.failure_actions_deleted;
    system_.record("service-recovery-delete");
    return true;
  }

 private:
  FakeProcSystem& system_;
  FakeClock& clock_;
};

}  // namespace

// Not installed, a wrong name and denied access all give the same nullptr. deny_stop applies only
// to STOP_AND_QUERY and deny_config only to CHANGE_CONFIG.
std::unique_ptr<ServiceConnection> FakeProcSystem::open_service(std::string_view name,
                                                                ServiceAccess access) {
  if (!service.installed || name != SERVICE_NAME) return nullptr;
  if (access == ServiceAccess::STOP_AND_QUERY && service.deny_stop) return nullptr;
  if (access == ServiceAccess::CHANGE_CONFIG && service.deny_config) return nullptr;
  return std::make_unique<FakeServiceConnection>(*this, clock_);
}

// Only recorded; nothing is written.
void FakeProcSystem::write_shutdown_marker(std::uint32_t pid) {
  record("marker " + std::to_string(pid));
}

// The paths are ignored. The listing costs rm_list_cost of virtual time. A holder with pid 0 has
// no backing process and is always listed; others are listed only while alive.
std::vector<LockHolder> FakeProcSystem::list_lock_holders(const std::vector<std::string>&) {
  record("rm-list");
  clock_.advance(rm_list_cost);
  std::vector<LockHolder> out;
  for (const FakeHolder& h : holders) {
    if (h.holder.pid == 0 || alive(h.holder.pid)) out.push_back(h.holder);
  }
  return out;
}

// Only recorded; holders are not stopped, so they remain until killed or until they exit.
void FakeProcSystem::shutdown_lock_holders(const std::vector<std::string>&) {
  record("rm-shutdown");
}

// With no installed files nothing is locked. Otherwise a file counts as locked by a listed holder
// (pid 0 always, others while alive) or by any alive process whose image path equals it ignoring
// ASCII case.
bool FakeProcSystem::file_locked(const std::string& path) const {
  if (!files_installed) return false;
  for (const FakeHolder& h : holders) {
    if (ascii_iequals(h.file, path) && (h.holder.pid == 0 || alive(h.holder.pid))) return true;
  }
  for (const FakeProcess& p : processes_) {
    if (alive(p.pid) && ascii_iequals(p.path, path)) return true;
  }
  return false;
}

// Without installed files every path is skipped and the wait succeeds. The first locked path ends
// the wait with a failure; later paths are not checked.
Status FakeProcSystem::wait_files_unlocked(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!files_installed) continue;
    if (file_locked(path)) {
      // What the real lock wait costs: a little over 10 s of 100 ms polls.
      clock_.advance(Millis(10'100));
      record("lock-wait fail " + path);
      return fail("kilit kalkmadi: " + path);
    }
  }
  record("lock-wait ok");
  return {};
}

// Yields one of three states: MISSING when no files are installed, LOCK when the file is held, and
// OK otherwise.
std::string FakeProcSystem::lock_state(const std::string& path) {
  if (!files_installed) return "MISSING";
  return file_locked(path) ? "LOCK" : "OK";
}

}  // namespace korvanta::setup::testing
