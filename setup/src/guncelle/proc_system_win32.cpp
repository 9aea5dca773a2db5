// The Win32 side of ProcSystem: each method is the handful of calls it names, one for one,
// with every handle owned by an RAII type. No logging, no retries, no waits of its own.
#include <windows.h>

#include <sddl.h>
#include <tlhelp32.h>

#include <vector>

#include "core/text.h"
#include "core/win_handle.h"
#include "crash/expected_shutdown.h"
#include "guncelle/file_lock.h"
#include "guncelle/lock_holders.h"
#include "guncelle/proc_system.h"

namespace korvanta::setup {

namespace {

constexpr DWORD IMAGE_PATH_CAPACITY = 520;

class Win32ServiceConnection final : public ServiceConnection {
 public:
  Win32ServiceConnection(ServiceHandle manager, ServiceHandle service)
      : manager_(std::move(manager)), service_(std::move(service)) {}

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
  ServiceHandle manager_;  // declared first: closed after the service handle
  ServiceHandle service_;
};

class Win32ProcSystem final : public ProcSystem {
 public:
  std::uint32_t current_process_id() override { return GetCurrentProcessId(); }

  std::vector<ProcessEntry> list_processes() override {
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
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return nullptr;
    DWORD rights = SERVICE_QUERY_STATUS;
    if (access == ServiceAccess::STOP_AND_QUERY) rights = SERVICE_STOP | SERVICE_QUERY_STATUS;
    if (access == ServiceAccess::CHANGE_CONFIG) rights = SERVICE_CHANGE_CONFIG;
    ServiceHandle service(OpenServiceW(manager.get(), widen(name).c_str(), rights));
    if (!service) return nullptr;
    return std::make_unique<Win32ServiceConnection>(std::move(manager), std::move(service));
  }

  void write_shutdown_marker(std::uint32_t pid) override {
    write_expected_shutdown(pid, 0, ShutdownReason::INSTALLER_SHUTDOWN);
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
