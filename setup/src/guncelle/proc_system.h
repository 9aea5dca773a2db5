// The operating-system calls behind process inventory, component shutdown and the stop
// sequence, gathered behind one narrow interface. Production uses the thin Win32
// implementation (proc_system_win32.cpp); a test installs a scripted stand-in with
// ScopedProcSystem, so blocking waits on process handles, service polling and lock waits run in
// virtual time and their cadence and log lines can be checked exactly.
//
// Every method degrades instead of failing: the callers turn each "could not" into the defined
// answer of their own operation. Nothing here writes to the installer log, and nothing here
// sleeps except the blocking waits that the method names say.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/failure.h"
#include "guncelle/lock_holders.h"

namespace korvanta::setup {

// One entry of a process-table snapshot.
struct ProcessEntry {
  std::uint32_t pid = 0;
  std::string name;  // executable file name as the table reports it (UTF-8)
};

// How a bounded wait on a process handle ended.
enum class ProcessWait {
  NOT_OPENED,  // the process could not be opened for waiting (gone, or no access)
  EXITED,      // the wait returned WAIT_OBJECT_0
  TIMED_OUT,   // any other wait result (time-out or failure)
};

// Outcome of creating (and at once closing) a named mutex.
enum class MutexProbe {
  FAILED,  // CreateMutexW returned no handle
  FREE,    // a handle, and the name did not exist before
  HELD,    // a handle with ERROR_ALREADY_EXISTS: someone else has the mutex open
};

// SERVICE_STATUS_PROCESS fields the installer reads.
struct ServiceStatus {
  std::uint32_t state = 0;
  std::uint32_t pid = 0;
};

// Access rights asked for when opening the product's service.
enum class ServiceAccess {
  QUERY_STATUS,       // SERVICE_QUERY_STATUS
  STOP_AND_QUERY,     // SERVICE_STOP | SERVICE_QUERY_STATUS
  CHANGE_CONFIG,      // SERVICE_CHANGE_CONFIG
};

// An open service (and its manager); both handles are closed when the object goes.
class ServiceConnection {
 public:
  virtual ~ServiceConnection() = default;
  // QueryServiceStatusEx(SC_STATUS_PROCESS_INFO); nullopt when the query fails.
  virtual std::optional<ServiceStatus> query_status() = 0;
  // ControlService(SERVICE_CONTROL_STOP); the result is not needed by any caller.
  virtual void send_stop() = 0;
  // ChangeServiceConfig2W(SERVICE_CONFIG_FAILURE_ACTIONS) that deletes the failure actions.
  virtual bool delete_failure_actions() = 0;
};

class ProcSystem {
 public:
  virtual ~ProcSystem() = default;

  // --- processes
  virtual std::uint32_t current_process_id() = 0;
  // One Toolhelp snapshot of the process table; empty when it cannot be taken or read.
  virtual std::vector<ProcessEntry> list_processes() = 0;
  virtual std::optional<std::uint32_t> process_session_id(std::uint32_t pid) = 0;
  // Win32 image path; empty when the process cannot be opened or queried.
  virtual std::string process_image_path(std::uint32_t pid) = 0;
  // RID of the token's mandatory label; nullopt when it cannot be read (or has no RID).
  virtual std::optional<std::uint32_t> process_integrity_rid(std::uint32_t pid) = 0;
  // Opens the process with SYNCHRONIZE and blocks for up to `timeout` for it to end.
  virtual ProcessWait wait_process(std::uint32_t pid, Millis timeout) = 0;
  // OpenProcess(PROCESS_TERMINATE) + TerminateProcess(exit_code); whether both succeeded.
  virtual bool terminate_process(std::uint32_t pid, std::uint32_t exit_code) = 0;

  // --- named kernel objects
  // Opens an existing event for EVENT_MODIFY_STATE and sets it; false when it cannot be opened.
  virtual bool set_existing_event(std::string_view name) = 0;
  // Creates the event (manual reset, signalled) under the security descriptor `sddl`, sets it
  // and closes it. Silent on every failure.
  virtual void create_signalled_event(std::string_view name, std::string_view sddl) = 0;
  // Creates the named mutex, not owned, and closes it at once.
  virtual MutexProbe probe_mutex(std::string_view name) = 0;

  // --- the service control manager
  // Opens the manager (SC_MANAGER_CONNECT) and the service; null when either cannot be opened.
  virtual std::unique_ptr<ServiceConnection> open_service(std::string_view name,
                                                          ServiceAccess access) = 0;

  // --- the expected-shutdown marker of a desktop application (generation 0, installer reason)
  virtual void write_shutdown_marker(std::uint32_t pid) = 0;

  // --- file-lock holders and lock tests (the lock half of the installer, reached through
  // here so a test can script who holds the installed programs)
  virtual std::vector<LockHolder> list_lock_holders(const std::vector<std::string>& paths) = 0;
  virtual void shutdown_lock_holders(const std::vector<std::string>& paths) = 0;
  virtual Status wait_files_unlocked(const std::vector<std::string>& paths) = 0;
  virtual std::string lock_state(const std::string& path) = 0;
};

// The implementation in force for the process: Win32 unless a test replaced it.
ProcSystem& proc_system();

// Installs a replacement for the lifetime of the object (tests only; not thread-safe).
class ScopedProcSystem {
 public:
  explicit ScopedProcSystem(ProcSystem& replacement);
  ~ScopedProcSystem();
  ScopedProcSystem(const ScopedProcSystem&) = delete;
  ScopedProcSystem& operator=(const ScopedProcSystem&) = delete;

 private:
  ProcSystem* previous_;
};

}  // namespace korvanta::setup
