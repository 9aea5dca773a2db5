#include "guncelle/file_lock.h"

#include "guncelle/lock_os.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

LockAttempt test_file_lock(const std::string& path) {
  const std::uint32_t error = file_probe().try_open(path, LOCK_TEST_ACCESS, FILE_SHARE_READ);
  return LockAttempt{.locked = error != 0, .win32_error = error};
}

std::string_view lock_state(const std::string& path) {
  if (!file_probe().exists(path)) return LOCK_STATE_MISSING;
  return test_file_lock(path).locked ? LOCK_STATE_LOCK : LOCK_STATE_OK;
}

Status wait_file_unlocked(const std::string& path) {
  const Millis start = clock().now();
  for (unsigned attempt = 1;; ++attempt) {
    const LockAttempt outcome = test_file_lock(path);
    setup_log("[SETUP LOCK TEST] file=" + path + " attempt=" + std::to_string(attempt) +
              " result=" + (outcome.locked ? "LOCK" : "OK") +
              " win32_error=" + std::to_string(outcome.win32_error));
    if (!outcome.locked) return {};
    if (elapsed_since(start) > LOCK_WAIT_LIMIT) return fail("kilit kalkmadi: " + path);
    clock().sleep(LOCK_WAIT_POLL);
  }
}

Status wait_files_unlocked(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!file_probe().exists(path)) continue;
    if (Status waited = wait_file_unlocked(path); !waited) return waited;
  }
  return {};
}

}  // namespace korvanta::setup
