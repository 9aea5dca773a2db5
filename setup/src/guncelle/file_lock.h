// The direct lock test: can the installer open a file for reading, writing and deleting while
// sharing only reading? That is what replacing it needs, so a file that passes can be swapped
// now, whoever else had it open before. The waits poll on the product clock (core/clock.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/failure.h"

namespace korvanta::setup {

// FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE, with FILE_SHARE_READ only.
inline constexpr std::uint32_t LOCK_TEST_ACCESS = 0x13019F;
// The lock wait polls every 100 ms and gives up once more than 10 s have passed.
inline constexpr Millis LOCK_WAIT_POLL{100};
inline constexpr Millis LOCK_WAIT_LIMIT{10'000};

// The outcome of one lock test: free, or locked with the Win32 error of the failed open.
struct LockAttempt {
  bool locked = false;
  std::uint32_t win32_error = 0;  // 0 when free

  friend bool operator==(const LockAttempt&, const LockAttempt&) = default;
};

inline constexpr std::string_view LOCK_STATE_MISSING = "MISSING";
inline constexpr std::string_view LOCK_STATE_OK = "OK";
inline constexpr std::string_view LOCK_STATE_LOCK = "LOCK";

// One open attempt. A missing file is reported locked with the open's error (callers that
// care test existence first).
LockAttempt test_file_lock(const std::string& path);

// "MISSING" when nothing is at the path, else "OK" or "LOCK" from one lock test. No log line.
std::string_view lock_state(const std::string& path);

// Repeats the lock test every 100 ms until the file is free (success) or more than 10 s have
// passed since the first attempt ("kilit kalkmadi: {path}"). Logs every attempt as
// "[SETUP LOCK TEST] file=... attempt=N result=OK|LOCK win32_error=E".
Status wait_file_unlocked(const std::string& path);

// wait_file_unlocked for each existing path in order; missing files are skipped. Stops at, and
// returns, the first failure.
Status wait_files_unlocked(const std::vector<std::string>& paths);

}  // namespace korvanta::setup
