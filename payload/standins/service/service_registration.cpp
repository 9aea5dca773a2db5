#include "service/service_registration.h"

#include <windows.h>

#include "common/program_paths.h"
#include "core/text.h"
#include "core/win_handle.h"

namespace korvanta::standin {
namespace {

// dwCurrentState, or 0 when the query fails.
DWORD current_state(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof(status), &needed)) {
    return 0;
  }
  return status.dwCurrentState;
}

// Polls until the state is `wanted` or `given_up_on` (or the query fails); returns the last state.
DWORD wait_for_state(SC_HANDLE service, DWORD wanted, DWORD given_up_on, Millis limit) {
  const Millis start = clock().now();
  for (;;) {
    const DWORD state = current_state(service);
    if (state == wanted || state == given_up_on || state == 0) return state;
    if (elapsed_since(start) >= limit) return state;
    clock().sleep(SERVICE_POLL_INTERVAL);
  }
}

Result<ServiceHandle> create_or_update(SC_HANDLE manager, const std::wstring& command_line,
                                       const EventLog& log) {
  constexpr DWORD access = SERVICE_CHANGE_CONFIG | SERVICE_START | SERVICE_QUERY_STATUS;
  ServiceHandle service(OpenServiceW(manager, SERVICE_NAME, access));
  if (service) {
    if (!ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                              SERVICE_ERROR_NORMAL, command_line.c_str(), nullptr, nullptr,
                              nullptr, nullptr, nullptr, SERVICE_DISPLAY_NAME)) {
      return fail("update service", Failure::last_os_error());
    }
    log.line("service updated");
    return service;
  }
  if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) {
    return fail("open service", Failure::last_os_error());
  }
  service.reset(CreateServiceW(manager, SERVICE_NAME, SERVICE_DISPLAY_NAME, access,
                               SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                               SERVICE_ERROR_NORMAL, command_line.c_str(), nullptr, nullptr,
                               nullptr, nullptr, nullptr));
  if (!service) return fail("create service", Failure::last_os_error());
  log.line("service created");
  return service;
}

}  // namespace

Status install_service(const std::wstring& binary_path, bool start, const EventLog& log) {
  ServiceHandle manager(
      OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
  if (!manager) return fail("open service manager", Failure::last_os_error());
  auto service = create_or_update(manager.get(), quoted(binary_path), log);
  if (!service) return fail(std::move(service.error()));
  if (!start) {
    log.line("service left stopped");
    return {};
  }
  if (!StartServiceW(service->get(), 0, nullptr) &&
      GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
    return fail("start service", Failure::last_os_error());
  }
  const DWORD state =
      wait_for_state(service->get(), SERVICE_RUNNING, SERVICE_STOPPED, SERVICE_START_LIMIT);
  if (state != SERVICE_RUNNING) {
    return fail("service not running after start, state=" + std::to_string(state));
  }
  log.line("service running");
  return {};
}

Status uninstall_service(const EventLog& log) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return fail("open service manager", Failure::last_os_error());
  ServiceHandle service(
      OpenServiceW(manager.get(), SERVICE_NAME, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
      log.line("service not installed");
      return {};
    }
    return fail("open service", Failure::last_os_error());
  }
  if (current_state(service.get()) != SERVICE_STOPPED) {
    SERVICE_STATUS status{};
    ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    const DWORD state =
        wait_for_state(service.get(), SERVICE_STOPPED, SERVICE_STOPPED, SERVICE_STOP_LIMIT);
    log.line(state == SERVICE_STOPPED ? "service stopped"
                                      : "service did not stop, state=" + std::to_string(state));
  }
  if (!DeleteService(service.get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
    return fail("delete service", Failure::last_os_error());
  }
  log.line("service deleted");
  return {};
}

}  // namespace korvanta::standin
