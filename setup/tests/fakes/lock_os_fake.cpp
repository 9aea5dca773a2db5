#include "fakes/lock_os_fake.h"

#include <algorithm>

#include "core/text.h"

namespace korvanta::setup {

namespace {

constexpr DWORD FAKE_SESSION = 7;

// Copies UTF-8 text into a fixed WCHAR field, truncated to leave room for a NUL.
template <std::size_t N>
void copy_field(WCHAR (&field)[N], const std::string& text) {
  const std::wstring wide = widen(text);
  const std::size_t n = std::min(wide.size(), N - 1);
  std::copy_n(wide.begin(), n, field);
  field[n] = L'\0';
}

}  // namespace

DWORD FakeRestartManager::start_session(DWORD* session, DWORD /*flags*/, WCHAR* key) {
  if (start_result != ERROR_SUCCESS) return start_result;
  ++sessions_started;
  *session = FAKE_SESSION;
  if (key != nullptr) key[0] = L'\0';
  return ERROR_SUCCESS;
}

DWORD FakeRestartManager::register_files(DWORD /*session*/, UINT count, LPCWSTR* files) {
  std::vector<std::string> registered;
  for (UINT i = 0; i < count; ++i) registered.push_back(narrow(files[i]));
  registrations.push_back(std::move(registered));
  return ERROR_SUCCESS;
}

DWORD FakeRestartManager::get_list(DWORD /*session*/, UINT* needed, UINT* count,
                                   RM_PROCESS_INFO* info, DWORD* reasons) {
  if (before_get_list) before_get_list(*this);
  get_list_capacities.push_back(*count);
  if (reasons != nullptr) *reasons = 0;
  if (get_list_error != ERROR_SUCCESS) {
    *needed = 0;
    *count = 0;
    return get_list_error;
  }
  *needed = static_cast<UINT>(holders.size());
  if (holders.size() > *count) {
    *count = 0;
    return ERROR_MORE_DATA;
  }
  for (std::size_t i = 0; i < holders.size(); ++i) {
    RM_PROCESS_INFO& entry = info[i];
    entry = RM_PROCESS_INFO{};
    entry.Process.dwProcessId = holders[i].pid;
    copy_field(entry.strAppName, holders[i].app_name);
    copy_field(entry.strServiceShortName, holders[i].service_name);
    entry.ApplicationType = holders[i].service_name.empty() ? RmUnknownApp : RmService;
    entry.AppStatus = holders[i].status;
    entry.TSSessionId = holders[i].session_id;
    entry.bRestartable = holders[i].restartable ? TRUE : FALSE;
  }
  *count = static_cast<UINT>(holders.size());
  return ERROR_SUCCESS;
}

DWORD FakeRestartManager::shutdown(DWORD /*session*/, ULONG action_flags) {
  shutdown_flags.push_back(action_flags);
  if (on_shutdown) on_shutdown(*this);
  return shutdown_result;
}

DWORD FakeRestartManager::end_session(DWORD /*session*/) {
  ++sessions_ended;
  return ERROR_SUCCESS;
}

void FakeFileProbe::set_missing(const std::string& path) { states_[ascii_lower(path)] = State{}; }

void FakeFileProbe::set_free(const std::string& path) {
  states_[ascii_lower(path)] = State{.exists = true};
}

void FakeFileProbe::set_locked(const std::string& path, std::uint32_t error) {
  states_[ascii_lower(path)] = State{.exists = true, .error = error, .locked_opens = -1};
}

void FakeFileProbe::set_locked_for(const std::string& path, int attempts, std::uint32_t error) {
  states_[ascii_lower(path)] = State{.exists = true, .error = error, .locked_opens = attempts};
}

int FakeFileProbe::opens_of(const std::string& path) const {
  return static_cast<int>(std::count_if(opens.begin(), opens.end(), [&](const Open& open) {
    return ascii_iequals(open.path, path);
  }));
}

bool FakeFileProbe::exists(const std::string& path) {
  const auto it = states_.find(ascii_lower(path));
  return it != states_.end() && it->second.exists;
}

std::uint32_t FakeFileProbe::try_open(const std::string& path, DWORD access, DWORD share) {
  if (before_open) before_open(path);
  opens.push_back(Open{path, access, share});
  const auto it = states_.find(ascii_lower(path));
  if (it == states_.end() || !it->second.exists) return ERROR_FILE_NOT_FOUND;
  State& state = it->second;
  if (state.error == 0 || state.locked_opens == 0) return 0;
  if (state.locked_opens > 0) --state.locked_opens;
  return state.error;
}

}  // namespace korvanta::setup
