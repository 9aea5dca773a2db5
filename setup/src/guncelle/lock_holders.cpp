#include "guncelle/lock_holders.h"

#include <algorithm>
#include <string_view>

#include "core/text.h"
#include "guncelle/lock_os.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

namespace {

// Text of a fixed WCHAR field up to its first NUL (the whole field when it has none).
template <std::size_t N>
std::string field_text(const WCHAR (&field)[N]) {
  const std::wstring_view view(field, N);
  return narrow(view.substr(0, std::min(view.find(L'\0'), view.size())));
}

LockHolder holder_of(const RM_PROCESS_INFO& info) {
  return LockHolder{
      .app_name = field_text(info.strAppName),
      .service_name = field_text(info.strServiceShortName),
      .pid = info.Process.dwProcessId,
      .session_id = info.TSSessionId,
      .restartable = info.bRestartable != FALSE,
      .status = info.AppStatus,
  };
}

// An open Restart Manager session with the paths registered; ended on destruction.
class RmSession {
 public:
  RmSession() { result_ = restart_manager().start_session(&handle_, 0, key_); }
  ~RmSession() {
    if (started()) restart_manager().end_session(handle_);
  }
  RmSession(const RmSession&) = delete;
  RmSession& operator=(const RmSession&) = delete;

  bool started() const { return result_ == ERROR_SUCCESS; }
  DWORD start_result() const { return result_; }
  DWORD handle() const { return handle_; }

  // Ends the session now (the destructor then does nothing).
  void end() {
    if (started()) restart_manager().end_session(handle_);
    result_ = ERROR_INVALID_HANDLE;
  }

  // Registers the files; the result is deliberately not examined: the following RmGetList or
  // RmShutdown reports whatever the Restart Manager then knows.
  void register_files(const std::vector<std::string>& paths, bool log_each) {
    std::vector<std::wstring> wide;
    wide.reserve(paths.size());
    for (const std::string& path : paths) {
      wide.push_back(widen(path));
      if (log_each) setup_log("[RESTART MANAGER] file=" + path);
    }
    if (wide.empty()) return;
    std::vector<LPCWSTR> pointers;
    pointers.reserve(wide.size());
    for (const std::wstring& path : wide) pointers.push_back(path.c_str());
    restart_manager().register_files(handle_, static_cast<UINT>(pointers.size()),
                                     pointers.data());
  }

 private:
  DWORD handle_ = 0;
  WCHAR key_[CCH_RM_SESSION_KEY + 1] = {};
  DWORD result_ = ERROR_INVALID_HANDLE;
};

}  // namespace

std::vector<LockHolder> list_lock_holders(const std::vector<std::string>& paths) {
  RmSession session;
  if (!session.started()) {
    setup_log("[RESTART MANAGER] RmStartSession FAIL");
    return {};
  }
  session.register_files(paths, /*log_each=*/true);

  std::vector<RM_PROCESS_INFO> entries(INITIAL_HOLDER_CAPACITY);
  UINT count = static_cast<UINT>(entries.size());
  UINT needed = 0;
  DWORD reasons = 0;
  DWORD result = restart_manager().get_list(session.handle(), &needed, &count, entries.data(),
                                            &reasons);
  if (result == ERROR_MORE_DATA && needed != 0) {
    // One regrow to the size asked for; holders that appear meanwhile are not chased.
    entries.assign(needed, RM_PROCESS_INFO{});
    count = needed;
    result = restart_manager().get_list(session.handle(), &needed, &count, entries.data(),
                                        &reasons);
  }
  session.end();
  if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
    setup_log("[RESTART MANAGER] RmGetList err=" + std::to_string(result));
  }

  std::vector<LockHolder> holders;
  const std::size_t reported = std::min<std::size_t>(count, entries.size());
  holders.reserve(reported);
  for (std::size_t i = 0; i < reported; ++i) {
    LockHolder holder = holder_of(entries[i]);
    setup_log("[RESTART MANAGER] pid=" + std::to_string(holder.pid) +
              " app_name=" + holder.app_name + " service_name=" + holder.service_name +
              " session_id=" + std::to_string(holder.session_id) +
              " restartable=" + bool_text(holder.restartable) +
              " status=" + std::to_string(holder.status));
    holders.push_back(std::move(holder));
  }
  return holders;
}

std::uint32_t shutdown_lock_holders(const std::vector<std::string>& paths) {
  RmSession session;
  if (!session.started()) return session.start_result();
  session.register_files(paths, /*log_each=*/false);
  const DWORD result = restart_manager().shutdown(session.handle(), 0);
  setup_log("[RESTART MANAGER] RmShutdown err=" + std::to_string(result));
  return result;
}

}  // namespace korvanta::setup
