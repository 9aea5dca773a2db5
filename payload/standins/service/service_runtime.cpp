#include "service/service_runtime.h"

#include <windows.h>

#include <optional>

#include "common/knobs.h"
#include "common/program_paths.h"
#include "common/standin_session.h"
#include "core/failure.h"
#include "core/win_handle.h"
#include "service/service_registration.h"

namespace korvanta::standin {
namespace {

constexpr wchar_t AGENT_FILE_NAME[] = L"KorvantaAgent.exe";
constexpr DWORD STOP_WAIT_HINT_MS = 5000;

// The control handler and ServiceMain are callbacks without a context of their own (the
// dispatcher is the process's whole life), so the service's state lives here. The handler runs
// on the dispatcher thread, ServiceMain on its own; STOP_PENDING is reported by the handler
// before it sets the stop event, STOPPED by ServiceMain after the event, so they never race.
SERVICE_STATUS_HANDLE status_handle = nullptr;
SERVICE_STATUS status{};
UniqueHandle stop_event;
std::optional<StandinSession> session;

void report(DWORD state) {
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = NO_ERROR;
  status.dwWaitHint = state == SERVICE_STOP_PENDING ? STOP_WAIT_HINT_MS : 0;
  status.dwCheckPoint = state == SERVICE_STOP_PENDING ? status.dwCheckPoint + 1 : 0;
  SetServiceStatus(status_handle, &status);
}

DWORD WINAPI control_handler(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      report(SERVICE_STOP_PENDING);
      if (session->knobs().flag("stop_pending")) {
        session->log().line("stop requested; staying in STOP_PENDING");
        return NO_ERROR;
      }
      session->log().line("stop requested");
      SetEvent(stop_event.get());
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void start_agent() {
  const std::wstring agent = own_folder() + L"\\" + AGENT_FILE_NAME;
  std::wstring command_line = quoted(agent);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(agent.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      own_folder().c_str(), &startup, &info)) {
    session->log().line("agent start failed: " + Failure::last_os_error().full_text());
    return;
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  session->log().line("agent started pid=" + std::to_string(info.dwProcessId));
}

void WINAPI service_main(DWORD, wchar_t**) {
  session.emplace(SERVICE_PROGRAM);
  stop_event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  status_handle = RegisterServiceCtrlHandlerExW(SERVICE_NAME, control_handler, nullptr);
  if (status_handle == nullptr || !stop_event) {
    session->log().line("service start failed: " + Failure::last_os_error().full_text());
    return;
  }
  report(SERVICE_RUNNING);
  session->log().line("service running");
  if (session->knobs().flag("no_agent")) {
    session->log().line("agent not started (no_agent)");
  } else {
    start_agent();
  }
  WaitForSingleObject(stop_event.get(), INFINITE);
  session->log().line("exiting");
  report(SERVICE_STOPPED);
}

}  // namespace

int run_as_service() {
  wchar_t name[] = L"KorvantaService";
  const SERVICE_TABLE_ENTRYW table[] = {{name, service_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}

}  // namespace korvanta::standin
