// The direct lock test against the real file system (sharing rules decide), and the lock
// wait's bound and poll cadence in virtual time.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "guncelle/file_lock.h"
#include "fakes/lock_os_fake.h"
#include "lock_temp_folder.h"
#include "lib/setup_log.h"

namespace korvanta::setup {
namespace {

using testing::HeldFile;
using testing::TempFolder;
using testing::write_file;

std::string own_image_path() {
  wchar_t path[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  return narrow(path);
}

TEST(TestFileLock, SharingOfTheOtherHandleDecides) {
  struct Case {
    const char* what;
    DWORD access;
    DWORD share;
    LockAttempt expected;
  } cases[] = {
      {"read, read-share only", GENERIC_READ, FILE_SHARE_READ, {true, ERROR_SHARING_VIOLATION}},
      {"read, full sharing", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, {false, 0}},
      {"write, full sharing", GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, {true, ERROR_SHARING_VIOLATION}},
      {"read, no delete sharing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
       {true, ERROR_SHARING_VIOLATION}},
  };
  TempFolder folder;
  const std::string path = folder / "Korvanta.exe";
  write_file(path, "MZ");
  EXPECT_EQ(test_file_lock(path), (LockAttempt{false, 0})) << "nobody holds it";
  for (const Case& c : cases) {
    HeldFile held(path, c.access, c.share);
    ASSERT_TRUE(held.valid()) << c.what;
    EXPECT_EQ(test_file_lock(path), c.expected) << c.what;
    EXPECT_EQ(lock_state(path), c.expected.locked ? "LOCK" : "OK") << c.what;
  }
}

TEST(TestFileLock, MissingFileIsLockedWithTheOpenErrorButItsStateIsMissing) {
  TempFolder folder;
  const std::string path = folder / "yok.exe";
  EXPECT_EQ(test_file_lock(path), (LockAttempt{true, ERROR_FILE_NOT_FOUND}));
  EXPECT_EQ(lock_state(path), "MISSING");
  EXPECT_EQ(lock_state(own_image_path()), "LOCK") << "the image of a running program";
}

TEST(TestFileLock, ProbeAsksForReadWriteDeleteSharingReadOnlyAndMissingIsNotOpened) {
  FakeFileProbe probe;
  ScopedFileProbe scoped(probe);
  probe.set_free("C:\\a.exe");
  EXPECT_EQ(lock_state("C:\\b.exe"), "MISSING");
  EXPECT_TRUE(probe.opens.empty());
  EXPECT_EQ(lock_state("C:\\A.EXE"), "OK");
  ASSERT_EQ(probe.opens.size(), 1u);
  EXPECT_EQ(probe.opens[0].access, 0x13019Fu);
  EXPECT_EQ(probe.opens[0].share, static_cast<DWORD>(FILE_SHARE_READ));
}

class WaitFileUnlocked : public ::testing::Test {
 protected:
  std::string line(int attempt, bool locked, int error) {
    return "[SETUP LOCK TEST] file=" + path_ + " attempt=" + std::to_string(attempt) +
           " result=" + (locked ? "LOCK" : "OK") + " win32_error=" + std::to_string(error);
  }
  const std::string path_ = "C:\\Program Files\\Korvanta\\KorvantaAgent.exe";
  FakeClock clock_;
  ScopedClock scoped_clock_{clock_};
  FakeFileProbe probe_;
  ScopedFileProbe scoped_probe_{probe_};
  ScopedLogCapture log_;
};

TEST_F(WaitFileUnlocked, FreeFileIsOneAttemptWithoutSleeping) {
  probe_.set_free(path_);
  EXPECT_TRUE(wait_file_unlocked(path_));
  EXPECT_EQ(log_.lines(), std::vector<std::string>{line(1, false, 0)});
  EXPECT_TRUE(clock_.sleeps().empty());
}

TEST_F(WaitFileUnlocked, PollsEveryHundredMillisecondsUntilFree) {
  probe_.set_locked_for(path_, 3, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(wait_file_unlocked(path_));
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{line(1, true, 5), line(2, true, 5),
                                                    line(3, true, 5), line(4, false, 0)}));
  EXPECT_EQ(clock_.sleeps(), std::vector<Millis>(3, Millis{100}));
}

TEST_F(WaitFileUnlocked, StaysLockedGivesUpJustAfterTenSeconds) {
  probe_.set_locked(path_);
  const Millis start = clock_.now();
  const Status waited = wait_file_unlocked(path_);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().top_text(), "kilit kalkmadi: " + path_);
  // Attempts at 0, 100, ..., 10100 ms: the one at exactly 10 s does not yet give up.
  EXPECT_EQ(clock_.now() - start, Millis{10'100});
  EXPECT_EQ(clock_.sleeps(), std::vector<Millis>(101, Millis{100}));
  ASSERT_EQ(log_.lines().size(), 102u);
  EXPECT_EQ(log_.lines().front(), line(1, true, 32));
  EXPECT_EQ(log_.lines().back(), line(102, true, 32));
}

TEST_F(WaitFileUnlocked, SlowProbesCountTowardsTheLimit) {
  probe_.set_locked(path_);
  probe_.before_open = [this](const std::string&) { clock_.advance(Millis{3'000}); };
  EXPECT_FALSE(wait_file_unlocked(path_));
  // Attempts end at 3.0, 6.1, 9.2 and 12.3 s after the start.
  EXPECT_EQ(log_.lines().size(), 4u);
}

TEST_F(WaitFileUnlocked, FilesAreWaitedForInOrderMissingOnesSkippedFirstFailureStops) {
  const std::string app = "C:\\Program Files\\Korvanta\\Korvanta.exe";
  const std::string service = "C:\\Program Files\\Korvanta\\KorvantaService.exe";
  probe_.set_free(app);
  probe_.set_locked(path_);
  const Status waited = wait_files_unlocked({app, service, path_, app});
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().top_text(), "kilit kalkmadi: " + path_);
  EXPECT_EQ(probe_.opens_of(app), 1) << "later files are not tested after a failure";
  EXPECT_EQ(probe_.opens_of(service), 0) << "a missing file is skipped";

  log_.clear();
  EXPECT_TRUE(wait_files_unlocked({service}));
  EXPECT_TRUE(wait_files_unlocked({}));
  EXPECT_TRUE(log_.lines().empty());
}

// The real probe with virtual time: a file held read-share-only by another handle keeps the
// wait going for its whole bound.
TEST(WaitFileUnlockedSystem, HeldFileFailsAfterTheBoundInVirtualTime) {
  TempFolder folder;
  const std::string path = folder / "KorvantaService.exe";
  write_file(path, "MZ");
  FakeClock clock;
  ScopedClock scoped(clock);
  ScopedLogCapture log;
  {
    HeldFile held(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(held.valid());
    EXPECT_FALSE(wait_files_unlocked({path}));
    EXPECT_EQ(log.lines().size(), 102u);
  }
  log.clear();
  EXPECT_TRUE(wait_files_unlocked({path}));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[SETUP LOCK TEST] file=" + path +
                                                  " attempt=1 result=OK win32_error=0"});
}

}  // namespace
}  // namespace korvanta::setup
