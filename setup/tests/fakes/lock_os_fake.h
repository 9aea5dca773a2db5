// Scripted stand-ins for the lock seam (lock_os.h), for tests only (target
// korvanta_guncelle_files_fakes). FakeRestartManager answers RmGetList from a holder list with
// the real call's contract (room too small: ERROR_MORE_DATA with the number needed, nothing
// copied) and records sessions, registrations and shutdowns; FakeFileProbe answers existence
// and open attempts from per-path scripted states. Paths compare case-insensitively (ASCII).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "guncelle/lock_holders.h"
#include "guncelle/lock_os.h"

namespace korvanta::setup {

class FakeRestartManager : public RestartManagerApi {
 public:
  // What RmGetList reports in every session; may be changed between calls.
  std::vector<LockHolder> holders;
  // Scripted results.
  DWORD start_result = ERROR_SUCCESS;     // non-zero: RmStartSession fails
  DWORD get_list_error = ERROR_SUCCESS;   // non-zero: RmGetList fails with it (count 0)
  DWORD shutdown_result = ERROR_SUCCESS;  // what RmShutdown returns
  // Hooks: run at the start of each RmGetList / inside RmShutdown (e.g. to let holders exit).
  std::function<void(FakeRestartManager&)> before_get_list;
  std::function<void(FakeRestartManager&)> on_shutdown;

  // Records.
  int sessions_started = 0;
  int sessions_ended = 0;
  std::vector<std::vector<std::string>> registrations;  // files of each RmRegisterResources
  std::vector<UINT> get_list_capacities;                // the count passed to each RmGetList
  std::vector<ULONG> shutdown_flags;                    // action flags of each RmShutdown
  // Sessions started and not yet ended.
  int open_sessions() const { return sessions_started - sessions_ended; }

  DWORD start_session(DWORD* session, DWORD flags, WCHAR* key) override;
  DWORD register_files(DWORD session, UINT count, LPCWSTR* files) override;
  DWORD get_list(DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO* info,
                 DWORD* reasons) override;
  DWORD shutdown(DWORD session, ULONG action_flags) override;
  DWORD end_session(DWORD session) override;
};

class FakeFileProbe : public FileProbeApi {
 public:
  // Scripts a path's state; paths never scripted are missing.
  void set_missing(const std::string& path);
  void set_free(const std::string& path);
  void set_locked(const std::string& path, std::uint32_t error = ERROR_SHARING_VIOLATION);
  // Locked for the next `attempts` opens, then free.
  void set_locked_for(const std::string& path, int attempts,
                      std::uint32_t error = ERROR_SHARING_VIOLATION);

  // Runs before each open attempt (e.g. to free a file after some virtual time).
  std::function<void(const std::string& path)> before_open;

  struct Open {
    std::string path;
    DWORD access = 0;
    DWORD share = 0;
  };
  std::vector<Open> opens;  // every open attempt, in order
  int opens_of(const std::string& path) const;

  bool exists(const std::string& path) override;
  std::uint32_t try_open(const std::string& path, DWORD access, DWORD share) override;

 private:
  struct State {
    bool exists = false;
    std::uint32_t error = 0;  // open error while locked
    int locked_opens = -1;    // opens still locked; -1 = for ever (when error != 0)
  };
  std::map<std::string, State> states_;  // keyed by the ASCII-lower-cased path
};

}  // namespace korvanta::setup
