#include "tool/tool_commands.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/named_objects.h"
#include "config/file_io.h"
#include "core/clock.h"
#include "core/failure.h"
#include "core/text.h"
#include "core/win_handle.h"

namespace korvanta::standin::tool {
namespace {

constexpr Millis POLL_INTERVAL{50};
constexpr DWORD KILL_WAIT_MS = 5000;

void print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int report_failure(const std::string& what, const Failure& failure) {
  std::fputs((what + ": " + failure.full_text() + "\n").c_str(), stderr);
  return 3;
}

Millis millis_arg(const std::wstring& text) { return Millis(std::wcstoll(text.c_str(), nullptr, 10)); }

void hold_for(Millis duration) {
  print("holding");
  clock().sleep(duration);
}

std::vector<DWORD> pids_named(const std::wstring& name) {
  std::vector<DWORD> pids;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return pids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (ascii_iequals(narrow(entry.szExeFile), narrow(name))) pids.push_back(entry.th32ProcessID);
  }
  return pids;
}

std::string pid_list(const std::vector<DWORD>& pids) {
  return format_pid_list(std::vector<std::uint32_t>(pids.begin(), pids.end()));
}

std::string state_name(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    case SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case SERVICE_PAUSED: return "PAUSED";
    default: return "UNKNOWN";
  }
}

// "MISSING" when the service (or the manager) cannot be opened.
std::string query_state(const std::wstring& service_name) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return "MISSING";
  ServiceHandle service(OpenServiceW(manager.get(), service_name.c_str(), SERVICE_QUERY_STATUS));
  if (!service) return "MISSING";
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO,
                            reinterpret_cast<BYTE*>(&status), sizeof(status), &needed)) {
    return "UNKNOWN";
  }
  return state_name(status.dwCurrentState);
}

std::string file_version(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return "-";
  std::vector<std::byte> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return "-";
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
      info == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
    return "-";
  }
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionLS));
}

// Polls `reached` every POLL_INTERVAL until it holds or `limit` has passed (one last look).
template <class Predicate>
bool poll_until(Millis limit, Predicate reached) {
  const Millis start = clock().now();
  while (elapsed_since(start) < limit) {
    if (reached()) return true;
    clock().sleep(POLL_INTERVAL);
  }
  return reached();
}

}  // namespace

int signal_event(const Args& args) {
  UniqueHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, args[0].c_str()));
  if (!event) {
    print("MISSING");
    return 2;
  }
  SetEvent(event.get());
  print("SET");
  return 0;
}

int hold_event(const Args& args) {
  const bool set = args.size() >= 3 && args[2] == L"set";
  auto event = open_or_create_event(args[0].c_str(), set);
  if (!event) return report_failure("hold-event", event.error());
  hold_for(millis_arg(args[1]));
  return 0;
}

int hold_mutex(const Args& args) {
  UniqueHandle mutex(CreateMutexW(nullptr, TRUE, args[0].c_str()));
  if (!mutex) return report_failure("hold-mutex", Failure::last_os_error());
  if (GetLastError() == ERROR_ALREADY_EXISTS &&
      WaitForSingleObject(mutex.get(), 0) == WAIT_TIMEOUT) {
    print("HELD");
    return 1;
  }
  hold_for(millis_arg(args[1]));
  ReleaseMutex(mutex.get());
  return 0;
}

int hold_file(const Args& args) {
  const std::wstring mode = args.size() >= 3 ? args[2] : L"";
  const DWORD share = mode == L"exclusive"   ? 0
                      : mode == L"readwrite" ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                             : FILE_SHARE_READ;
  UniqueHandle file(CreateFileW(args[0].c_str(), GENERIC_READ, share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return report_failure("hold-file", Failure::last_os_error());
  hold_for(millis_arg(args[1]));
  return 0;
}

// The bytes of a log that another program keeps appending to ("" when it cannot be read).
std::string read_log(const std::wstring& path) {
  constexpr std::size_t LOG_LIMIT = std::size_t{64} << 20;
  return read_file(narrow(path), LOG_LIMIT).value_or(std::string());
}

// Whether one line of `bytes` from `from` on holds every part of `pattern` ("*" between parts),
// in that order.
bool has_line_matching(const std::string& bytes, std::size_t from, const std::string& pattern) {
  std::vector<std::string> parts;
  for (std::size_t begin = 0;;) {
    const std::size_t star = pattern.find('*', begin);
    parts.push_back(pattern.substr(begin, star - begin));
    if (star == std::string::npos) break;
    begin = star + 1;
  }
  while (from < bytes.size()) {
    std::size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view line(bytes.data() + from, end - from);
    std::size_t at = 0;
    bool all = true;
    for (const std::string& part : parts) {
      at = line.find(part, at);
      if (at == std::string_view::npos) {
        all = false;
        break;
      }
      at += part.size();
    }
    if (all) return true;
    from = end + 1;
  }
  return false;
}

// Polls `log` every millisecond until a line written after byte `from` matches `pattern`; the
// log's size then, or none when `limit` ran out first.
std::optional<std::size_t> wait_for_log_line(const std::wstring& log, const std::string& pattern,
                                             std::size_t from, Millis limit) {
  const Millis start = clock().now();
  for (;;) {
    const std::string bytes = read_log(log);
    if (has_line_matching(bytes, from, pattern)) return bytes.size();
    if (clock().now() - start > limit) return std::nullopt;
    Sleep(1);
  }
}

int hold_file_between(const Args& args) {
  const std::wstring& log = args[0];
  const std::wstring& mutex_name = args[2];
  const std::wstring& path = args[4];
  const Millis limit = millis_arg(args[5]);
  // Only what is written from now on counts: the log keeps earlier runs' lines.
  const std::size_t start = read_log(log).size();
  print("waiting");
  const std::optional<std::size_t> first = wait_for_log_line(log, narrow(args[1]), start, limit);
  if (!first) {
    print("trigger never appeared");
    return 1;
  }
  // Owned once whoever holds it now (the application, until it ends) lets it go.
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
  if (!mutex) return report_failure("hold-file-between", Failure::last_os_error());
  const DWORD owned = WaitForSingleObject(mutex.get(), static_cast<DWORD>(limit.count()));
  if (owned != WAIT_OBJECT_0 && owned != WAIT_ABANDONED) {
    print("mutex never free");
    return 1;
  }
  const std::optional<std::size_t> second = wait_for_log_line(log, narrow(args[3]), *first, limit);
  if (!second) {
    ReleaseMutex(mutex.get());
    print("trigger never appeared");
    return 1;
  }
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Gone, not only released: the installer's probe takes a mutex that exists for a held one.
  ReleaseMutex(mutex.get());
  mutex.reset();
  if (!file) return report_failure("hold-file-between", Failure::last_os_error());
  hold_for(limit);
  return 0;
}

int probe_mutex(const Args& args) {
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, args[0].c_str()));
  if (!mutex) return report_failure("probe-mutex", Failure::last_os_error());
  const bool held = GetLastError() == ERROR_ALREADY_EXISTS;
  print(held ? "HELD" : "FREE");
  return held ? 1 : 0;
}

int file_locked(const Args& args) {
  UniqueHandle file(CreateFileW(args[0].c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file && GetLastError() == ERROR_SHARING_VIOLATION) {
    print("LOCKED");
    return 1;
  }
  if (!file) return report_failure("file-locked", Failure::last_os_error());
  print("FREE");
  return 0;
}

int print_versions(const Args& args) {
  for (const std::wstring& path : args) print(file_version(path) + " " + narrow(path));
  return 0;
}

int service_state(const Args& args) {
  print(query_state(args[0]));
  return 0;
}

int stop_service(const Args& args) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return report_failure("stop-service", Failure::last_os_error());
  ServiceHandle service(OpenServiceW(manager.get(), args[0].c_str(), SERVICE_STOP));
  if (!service) return report_failure("stop-service", Failure::last_os_error());
  SERVICE_STATUS status{};
  if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    return report_failure("stop-service", Failure::last_os_error());
  }
  print(state_name(status.dwCurrentState));
  return 0;
}

int wait_service(const Args& args) {
  const std::string wanted = narrow(args[1]);
  std::string last;
  const bool reached = poll_until(millis_arg(args[2]), [&] {
    last = query_state(args[0]);
    return last == wanted;
  });
  print(last);
  return reached ? 0 : 1;
}

int wait_process(const Args& args) {
  const bool want_present = args[1] == L"present";
  std::vector<DWORD> pids;
  const bool reached = poll_until(millis_arg(args[2]), [&] {
    pids = pids_named(args[0]);
    return pids.empty() != want_present;
  });
  print(pid_list(pids));
  return reached ? 0 : 1;
}

int print_pids(const Args& args) {
  print(pid_list(pids_named(args[0])));
  return 0;
}

int kill_processes(const Args& args) {
  const std::vector<DWORD> pids = pids_named(args[0]);
  for (const DWORD pid : pids) {
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process) continue;
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), KILL_WAIT_MS);
  }
  print(pid_list(pids));
  return 0;
}

int shell_window(const Args& args) {
  // SetShellWindow is exported by user32 but not declared by the headers.
  using SetShellWindowFn = BOOL(WINAPI*)(HWND);
  const auto set_shell_window = reinterpret_cast<SetShellWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
  if (set_shell_window == nullptr) return report_failure("shell-window", Failure::last_os_error());
  const HWND window = CreateWindowExW(0, L"STATIC", L"standin shell", WS_POPUP, 0, 0, 1, 1,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return report_failure("shell-window", Failure::last_os_error());
  if (!set_shell_window(window) || GetShellWindow() != window) {
    DestroyWindow(window);
    print("REFUSED");
    return 1;
  }
  print("shell");
  // Messages are served, so a broadcast to every top-level window never waits on this one.
  const Millis start = clock().now();
  const Millis limit = millis_arg(args[0]);
  while (elapsed_since(start) < limit) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DestroyWindow(window);
  return 0;
}

int print_foreground(const Args&) {
  const HWND window = GetForegroundWindow();
  if (window == nullptr) {
    print("-");
    return 0;
  }
  wchar_t title[512] = {};
  GetWindowTextW(window, title, 512);
  print(narrow(title));
  return 0;
}

namespace {

// "\uXXXX" (four hex digits) replaced by that UTF-16 unit; everything else kept.
std::wstring unescape_units(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 5 < text.size() && text[i + 1] == L'u') {
      const std::wstring digits = text.substr(i + 2, 4);
      wchar_t* end = nullptr;
      const unsigned long unit = std::wcstoul(digits.c_str(), &end, 16);
      if (digits.size() == 4 && end == digits.c_str() + 4) {
        out += static_cast<wchar_t>(unit);
        i += 5;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

int run_program(const Args& args) {
  std::wstring command_line = L"\"" + args[0] + L"\"";
  for (std::size_t i = 1; i < args.size(); ++i) command_line += L" \"" + unescape_units(args[i]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(args[0].c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    return report_failure("run", Failure::last_os_error());
  }
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  print("exit=" + std::to_string(code));
  return 0;
}

}  // namespace korvanta::standin::tool
