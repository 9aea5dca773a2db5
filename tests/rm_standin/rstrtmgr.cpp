// TEST-ONLY stand-in for the Windows Restart Manager (rstrtmgr.dll); never shipped.
//
// Wine's Restart Manager is a stub that never reports a holder, so the installer's holder
// listing could not be exercised end to end. This DLL exports the same functions and answers
// from a script. Placed beside a program (or forced with WINEDLLOVERRIDES="rstrtmgr=n,b"), it
// is loaded in preference to the system copy, so the program's real Win32 calls reach it.
//
// Script: the file named by KORVANTA_RM_SCRIPT, else C:\ProgramData\KorvantaStandin\rm.txt.
// One directive per line; blank lines and lines starting with '#' are ignored:
//   start_result=<n>       RmStartSession fails with <n> (default 0)
//   shutdown_result=<n>    what RmShutdown returns (default 0)
//   holder pid=<n> [type=<n>] [session=<n>] [restartable=0|1] [status=<n>] [service=<name>]
//          [copies=<n>] app=<application name, rest of the line>
//     one holder, or <copies> holders with pids pid, pid+1, ...; type is an RM_APP_TYPE
//     number (default 1000 = RmUnknownApp, 3 for a service), status defaults to 1 (running).
// Holders are reported only by a session in which at least one file was registered. The
// script is read afresh by every RmGetList and RmShutdown.
//
// Record: every call is appended as one line to the file named by KORVANTA_RM_RECORD, else
// C:\ProgramData\KorvantaStandin\rm-calls.txt, e.g.
//   RmStartSession result=0 session=1
//   RmRegisterResources session=1 files=3
//   RmGetList session=1 capacity=16 needed=40 returned=0 result=234
//   RmShutdown session=1 flags=0 files=3 result=0
//   RmEndSession session=1
#include <windows.h>

#include <restartmanager.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* DEFAULT_SCRIPT = "C:\\ProgramData\\KorvantaStandin\\rm.txt";
constexpr const char* DEFAULT_RECORD = "C:\\ProgramData\\KorvantaStandin\\rm-calls.txt";

struct Holder {
  DWORD pid = 0;
  RM_APP_TYPE type = RmUnknownApp;
  DWORD session = 0;
  bool restartable = false;
  DWORD status = RmStatusRunning;
  std::string service;
  std::string app;
};

struct Script {
  DWORD start_result = ERROR_SUCCESS;
  DWORD shutdown_result = ERROR_SUCCESS;
  std::vector<Holder> holders;
};

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

DWORD number(const std::string& text) {
  return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
}

Script read_script() {
  Script script;
  std::ifstream in(env_or("KORVANTA_RM_SCRIPT", DEFAULT_SCRIPT));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("start_result=", 0) == 0) {
      script.start_result = number(line.substr(13));
      continue;
    }
    if (line.rfind("shutdown_result=", 0) == 0) {
      script.shutdown_result = number(line.substr(16));
      continue;
    }
    if (line.rfind("holder ", 0) != 0) continue;
    Holder holder;
    DWORD copies = 1;
    const std::size_t app_at = line.find(" app=");
    if (app_at != std::string::npos) holder.app = line.substr(app_at + 5);
    std::istringstream fields(line.substr(7, app_at == std::string::npos ? std::string::npos
                                                                          : app_at - 7));
    std::string field;
    while (fields >> field) {
      const std::size_t eq = field.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
      if (key == "pid") holder.pid = number(value);
      else if (key == "type") holder.type = static_cast<RM_APP_TYPE>(number(value));
      else if (key == "session") holder.session = number(value);
      else if (key == "restartable") holder.restartable = number(value) != 0;
      else if (key == "status") holder.status = number(value);
      else if (key == "service") holder.service = value;
      else if (key == "copies") copies = number(value);
    }
    for (DWORD i = 0; i < copies; ++i) {
      script.holders.push_back(holder);
      ++holder.pid;
    }
  }
  return script;
}

void record(const std::string& line) {
  std::ofstream out(env_or("KORVANTA_RM_RECORD", DEFAULT_RECORD),
                    std::ios::app | std::ios::binary);  // LF line ends
  out << line << '\n';
}

template <std::size_t N>
void copy_text(WCHAR (&field)[N], const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), field,
                                    static_cast<int>(N - 1));
  field[n > 0 ? n : 0] = L'\0';
}

// Files registered per session; sessions are numbered from 1.
std::map<DWORD, UINT> sessions;
DWORD next_session = 1;

}  // namespace

extern "C" {

DWORD WINAPI RmStartSession(DWORD* session, DWORD /*flags*/, WCHAR key[]) {
  const Script script = read_script();
  if (script.start_result != ERROR_SUCCESS) {
    record("RmStartSession result=" + std::to_string(script.start_result));
    return script.start_result;
  }
  *session = next_session++;
  sessions[*session] = 0;
  if (key != nullptr) {
    const std::wstring text = L"korvanta-standin-" + std::to_wstring(*session);
    wcsncpy(key, text.c_str(), CCH_RM_SESSION_KEY);
    key[CCH_RM_SESSION_KEY] = L'\0';
  }
  record("RmStartSession result=0 session=" + std::to_string(*session));
  return ERROR_SUCCESS;
}

DWORD WINAPI RmJoinSession(DWORD* /*session*/, const WCHAR /*key*/[]) {
  record("RmJoinSession result=1");
  return ERROR_INVALID_FUNCTION;
}

DWORD WINAPI RmEndSession(DWORD session) {
  const bool known = sessions.erase(session) != 0;
  record("RmEndSession session=" + std::to_string(session) + (known ? "" : " unknown"));
  return known ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

DWORD WINAPI RmRegisterResources(DWORD session, UINT files, LPCWSTR /*file_names*/[],
                                 UINT /*applications*/, RM_UNIQUE_PROCESS /*apps*/[],
                                 UINT /*services*/, LPCWSTR /*service_names*/[]) {
  const auto it = sessions.find(session);
  if (it == sessions.end()) return ERROR_INVALID_HANDLE;
  it->second += files;
  record("RmRegisterResources session=" + std::to_string(session) +
         " files=" + std::to_string(files));
  return ERROR_SUCCESS;
}

DWORD WINAPI RmGetList(DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO affected[],
                       LPDWORD reasons) {
  const auto it = sessions.find(session);
  if (it == sessions.end() || needed == nullptr || count == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  const Script script = read_script();
  const std::vector<Holder> none;
  const std::vector<Holder>& holders = it->second > 0 ? script.holders : none;
  const UINT capacity = *count;
  if (reasons != nullptr) *reasons = 0;
  *needed = static_cast<UINT>(holders.size());
  DWORD result = ERROR_SUCCESS;
  if (holders.size() > capacity) {
    *count = 0;
    result = ERROR_MORE_DATA;
  } else {
    for (std::size_t i = 0; i < holders.size(); ++i) {
      RM_PROCESS_INFO& entry = affected[i];
      std::memset(&entry, 0, sizeof entry);
      entry.Process.dwProcessId = holders[i].pid;
      copy_text(entry.strAppName, holders[i].app);
      copy_text(entry.strServiceShortName, holders[i].service);
      entry.ApplicationType = holders[i].type;
      entry.AppStatus = holders[i].status;
      entry.TSSessionId = holders[i].session;
      entry.bRestartable = holders[i].restartable ? TRUE : FALSE;
    }
    *count = static_cast<UINT>(holders.size());
  }
  record("RmGetList session=" + std::to_string(session) + " capacity=" + std::to_string(capacity) +
         " needed=" + std::to_string(*needed) + " returned=" + std::to_string(*count) +
         " result=" + std::to_string(result));
  return result;
}

DWORD WINAPI RmShutdown(DWORD session, ULONG flags, RM_WRITE_STATUS_CALLBACK /*status*/) {
  const auto it = sessions.find(session);
  if (it == sessions.end()) return ERROR_INVALID_HANDLE;
  const DWORD result = read_script().shutdown_result;
  record("RmShutdown session=" + std::to_string(session) + " flags=" + std::to_string(flags) +
         " files=" + std::to_string(it->second) + " result=" + std::to_string(result));
  return result;
}

DWORD WINAPI RmRestart(DWORD session, DWORD /*flags*/, RM_WRITE_STATUS_CALLBACK /*status*/) {
  record("RmRestart session=" + std::to_string(session));
  return ERROR_SUCCESS;
}

}  // extern "C"
