// Who holds the product's files open, as the Windows Restart Manager sees it, and the request
// to the Restart Manager to shut those processes down. Each call runs its own Restart Manager
// session and ends it before returning; nothing here fails towards the caller: a session that
// cannot be started gives an empty list (or a non-zero code), and the caller falls back on the
// direct lock test (file_lock.h). Every step is written to the installer log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvanta::setup {

// One process that the Restart Manager reports as using a registered file.
struct LockHolder {
  std::string app_name;      // strAppName up to its first NUL
  std::string service_name;  // strServiceShortName; empty for a process that is not a service
  std::uint32_t pid = 0;
  std::uint32_t session_id = 0;
  bool restartable = false;
  std::uint32_t status = 0;  // AppStatus bit mask

  friend bool operator==(const LockHolder&, const LockHolder&) = default;
};

// Room for this many holders on the first RmGetList call; grown once to what it asks for.
inline constexpr unsigned INITIAL_HOLDER_CAPACITY = 16;

// The processes using any of `paths` (empty when no session could be started). Logs
// "[RESTART MANAGER] file=..." per path and one line per holder.
std::vector<LockHolder> list_lock_holders(const std::vector<std::string>& paths);

// Asks the Restart Manager to shut down (not force) the processes using `paths`. Returns its
// result code (0 on success); callers ignore it.
std::uint32_t shutdown_lock_holders(const std::vector<std::string>& paths);

}  // namespace korvanta::setup
