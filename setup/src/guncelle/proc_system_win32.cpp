// The Win32 side of ProcSystem: each method is the handful of calls it names, one for one,
// with every handle owned by an RAII type. No logging, no retries, no waits of its own.
#include <windows.h>

#include <sddl.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <vector>

#include "core/text.h"
#include "core/win_handle.h"
#include "crash/expected_shutdown.h"
#include "guncelle/file_lock.h"
#include "guncelle/lock_holders.h"
#include "guncelle/proc_system.h"
#include "guncelle/process_table.h"
#include "lib/link_refusal.h"

namespace korvanta::setup {

namespace {

// A process-table name is at most this many UTF-16 units, as in PROCESSENTRY32W::szExeFile.
constexpr std::size_t TABLE_NAME_CAPACITY = MAX_PATH - 1;
constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH_CODE = static_cast<NTSTATUS>(0xC0000004L);
constexpr ULONG PROCESS_TABLE_INITIAL_BYTES = 128 * 1024;

}  // namespace

// The process table as the kernel reports it (what Toolhelp snapshots are built from), in one
// call. Much cheaper than a Toolhelp snapshot under Wine, whose Process32NextW maps and unmaps
// the snapshot for every entry; nullopt when the call fails, so the caller falls back.
std::optional<std::vector<ProcessEntry>> native_process_table() {
  std::vector<BYTE> buffer(PROCESS_TABLE_INITIAL_BYTES);
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG needed = 0;
    const NTSTATUS status = NtQuerySystemInformation(
        SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == STATUS_INFO_LENGTH_MISMATCH_CODE) {
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 16 * 1024));
      continue;
    }
    if (status < 0) return std::nullopt;
    std::vector<ProcessEntry> entries;
    std::size_t offset = 0;
    for (;;) {
      const auto* info = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
      std::wstring_view name(info->ImageName.Buffer == nullptr ? L"" : info->ImageName.Buffer,
                             info->ImageName.Length / sizeof(wchar_t));
      name = name.substr(0, std::min(name.find(L'\0'), TABLE_NAME_CAPACITY));
      entries.push_back({static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(info->UniqueProcessId)),
                         narrow(name)});
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
    return entries;
  }
  return std::nullopt;
}

// The same table through a Toolhelp snapshot; empty when it cannot be taken or read.
std::vector<ProcessEntry> toolhelp_process_table() {
  std::vector<ProcessEntry> entries;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return entries;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  if (!Process32FirstW(snapshot.get(), &entry)) return entries;
  do {
    const std::size_t length = wcsnlen(entry.szExeFile, MAX_PATH);
    entries.push_back({entry.th32ProcessID, narrow(std::wstring_view(entry.szExeFile, length))});
  } while (Process32NextW(snapshot.get(), &entry));
  return entries;
}

namespace {

constexpr DWORD IMAGE_PATH_CAPACITY = 520;

// The connection to the service control manager (SC_MANAGER_CONNECT), opened once per process
// and kept: under Wine each OpenSCManagerW costs tens of milliseconds (an RPC binding to the
// service manager), and the stop sequence alone needs three. A connection that could not be
// opened is not kept, so every later caller tries again. It is deliberately never closed (the
// system closes it with the process): a worker thread still using it while the process exits
// must not see it closed under it.
SC_HANDLE shared_manager() {
  static ServiceHandle* const manager =
      new ServiceHandle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  return manager->get();
}

class Win32ServiceConnection final : public ServiceConnection {
 public:
  Win32ServiceConnection(ServiceHandle own_manager, ServiceHandle service)
      : own_manager_(std::move(own_manager)), service_(std::move(service)) {}

  std::optional<ServiceStatus> query_status() override {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service_.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof(status), &needed)) {
      return std::nullopt;
    }
    return ServiceStatus{.state = status.dwCurrentState, .pid = status.dwProcessId};
  }

  void send_stop() override {
    SERVICE_STATUS status{};
    ControlService(service_.get(), SERVICE_CONTROL_STOP, &status);
  }

  bool delete_failure_actions() override {
    // Zero actions with a non-null (empty) array deletes the reset period and the actions;
    // an all-null structure would leave them as they are.
    SC_ACTION no_action{};
    SERVICE_FAILURE_ACTIONSW actions{};
    actions.dwResetPeriod = 0;
    actions.lpRebootMsg = nullptr;
    actions.lpCommand = nullptr;
    actions.cActions = 0;
    actions.lpsaActions = &no_action;
    return ChangeServiceConfig2W(service_.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &actions) != 0;
  }

 private:
  ServiceHandle own_manager_;  // only when the shared connection was not available
  ServiceHandle service_;
};

class Win32ProcSystem final : public ProcSystem {
 public:
  std::uint32_t current_process_id() override { return GetCurrentProcessId(); }

  std::vector<ProcessEntry> list_processes() override {
    if (auto table = native_process_table()) return std::move(*table);
    return toolhelp_process_table();
  }

  std::optional<std::uint32_t> process_session_id(std::uint32_t pid) override {
    DWORD session = 0;
    if (!ProcessIdToSessionId(pid, &session)) return std::nullopt;
    return session;
  }

  std::string process_image_path(std::uint32_t pid) override {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return {};
    wchar_t buffer[IMAGE_PATH_CAPACITY];
    DWORD size = IMAGE_PATH_CAPACITY;
    if (!QueryFullProcessImageNameW(process.get(), 0, buffer, &size)) return {};
    return narrow(std::wstring_view(buffer, size));
  }

  std::optional<std::uint32_t> process_integrity_rid(std::uint32_t pid) override {
    UniqueHandle token;
    {
      UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
      if (!process) return std::nullopt;
      if (!OpenProcessToken(process.get(), TOKEN_QUERY, token.put())) return std::nullopt;
    }
    DWORD needed = 0;
    GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &needed);
    if (needed == 0) return std::nullopt;
    std::vector<BYTE> buffer(needed, 0);
    if (!GetTokenInformation(token.get(), TokenIntegrityLevel, buffer.data(), needed, &needed)) {
      return std::nullopt;
    }
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    if (count == 0) return std::nullopt;
    return *GetSidSubAuthority(sid, count - 1u);
  }

  ProcessWait wait_process(std::uint32_t pid, Millis timeout) override {
    UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!process) return ProcessWait::NOT_OPENED;
    const DWORD result = WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count()));
    return result == WAIT_OBJECT_0 ? ProcessWait::EXITED : ProcessWait::TIMED_OUT;
  }

  bool terminate_process(std::uint32_t pid, std::uint32_t exit_code) override {
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process) return false;
    return TerminateProcess(process.get(), exit_code) != 0;
  }

  bool set_existing_event(std::string_view name) override {
    UniqueHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, widen(name).c_str()));
    if (!event) return false;
    SetEvent(event.get());
    return true;
  }

  void create_signalled_event(std::string_view name, std::string_view sddl) override {
    LocalMem descriptor;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(widen(sddl).c_str(),
                                                              SDDL_REVISION_1, &raw, nullptr)) {
      return;
    }
    descriptor.reset(raw);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = raw;
    attributes.bInheritHandle = FALSE;
    UniqueHandle event(CreateEventW(&attributes, TRUE, TRUE, widen(name).c_str()));
    if (event) SetEvent(event.get());
  }

  MutexProbe probe_mutex(std::string_view name) override {
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, widen(name).c_str()));
    if (!mutex) return MutexProbe::FAILED;
    return GetLastError() == ERROR_ALREADY_EXISTS ? MutexProbe::HELD : MutexProbe::FREE;
  }

  std::unique_ptr<ServiceConnection> open_service(std::string_view name,
                                                  ServiceAccess access) override {
    SC_HANDLE manager = shared_manager();
    ServiceHandle own_manager;
    if (manager == nullptr) {
      own_manager.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
      if (!own_manager) return nullptr;
      manager = own_manager.get();
    }
    DWORD rights = SERVICE_QUERY_STATUS;
    if (access == ServiceAccess::STOP_AND_QUERY) rights = SERVICE_STOP | SERVICE_QUERY_STATUS;
    if (access == ServiceAccess::CHANGE_CONFIG) rights = SERVICE_CHANGE_CONFIG;
    ServiceHandle service(OpenServiceW(manager, widen(name).c_str(), rights));
    if (!service) return nullptr;
    return std::make_unique<Win32ServiceConnection>(std::move(own_manager), std::move(service));
  }

  void write_shutdown_marker(std::uint32_t pid) override {
    for (const MarkerRefusal& refused :
         write_expected_shutdown(pid, 0, ShutdownReason::INSTALLER_SHUTDOWN)) {
      log_link_skipped(refused.path, refused.reason);
    }
  }

  std::vector<LockHolder> list_lock_holders(const std::vector<std::string>& paths) override {
    return setup::list_lock_holders(paths);
  }
  void shutdown_lock_holders(const std::vector<std::string>& paths) override {
    setup::shutdown_lock_holders(paths);
  }
  Status wait_files_unlocked(const std::vector<std::string>& paths) override {
    return setup::wait_files_unlocked(paths);
  }
  std::string lock_state(const std::string& path) override {
    return std::string(setup::lock_state(path));
  }
};

Win32ProcSystem win32_instance;
ProcSystem* current_instance = &win32_instance;

}  // namespace

ProcSystem& proc_system() { return *current_instance; }

ScopedProcSystem::ScopedProcSystem(ProcSystem& replacement) : previous_(current_instance) {
  current_instance = &replacement;
}

ScopedProcSystem::~ScopedProcSystem() { current_instance = previous_; }

}  // namespace korvanta::setup
