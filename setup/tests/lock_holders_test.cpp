// Restart Manager holder listing and shutdown: the 16-entry first call and its one regrow,
// field conversion, the exact log lines, and that every session started is ended.
#include <gtest/gtest.h>

#include "guncelle/lock_holders.h"
#include "fakes/lock_os_fake.h"
#include "lib/setup_log.h"

namespace korvanta::setup {
namespace {

const std::vector<std::string> PROGRAMS = {
    "C:\\Program Files\\Korvanta\\Korvanta.exe",
    "C:\\Program Files\\Korvanta\\KorvantaService.exe",
    "C:\\Program Files\\Korvanta\\KorvantaAgent.exe",
};

std::vector<std::string> file_lines() {
  std::vector<std::string> lines;
  for (const std::string& path : PROGRAMS) lines.push_back("[RESTART MANAGER] file=" + path);
  return lines;
}

std::vector<LockHolder> numbered_holders(int n) {
  std::vector<LockHolder> holders;
  for (int i = 0; i < n; ++i) {
    holders.push_back(LockHolder{.app_name = "Yedek " + std::to_string(i),
                                 .service_name = "",
                                 .pid = static_cast<std::uint32_t>(1000 + i),
                                 .session_id = 1,
                                 .status = 1});
  }
  return holders;
}

// The Restart Manager's "some applications could not be shut down" (351).
constexpr DWORD RM_FAIL_SHUTDOWN = 351;

class LockHolders : public ::testing::Test {
 protected:
  FakeRestartManager rm_;
  ScopedRestartManager scoped_rm_{rm_};
  ScopedLogCapture log_;
};

TEST_F(LockHolders, NoHolderLogsTheFilesOnlyAndEndsTheSession) {
  EXPECT_TRUE(list_lock_holders(PROGRAMS).empty());
  EXPECT_EQ(log_.lines(), file_lines());
  ASSERT_EQ(rm_.registrations.size(), 1u);
  EXPECT_EQ(rm_.registrations[0], PROGRAMS);
  EXPECT_EQ(rm_.get_list_capacities, std::vector<UINT>{16});
  EXPECT_EQ(rm_.sessions_started, 1);
  EXPECT_EQ(rm_.open_sessions(), 0);
}

TEST_F(LockHolders, HolderFieldsAreConvertedAndLogged) {
  rm_.holders = {
      LockHolder{.app_name = "Yedekleme Ajanı",
                 .service_name = "",
                 .pid = 4242,
                 .session_id = 1,
                 .status = 1},
      LockHolder{.app_name = "Korvanta Service",
                 .service_name = "KorvantaService",
                 .pid = 77,
                 .session_id = 0,
                 .restartable = true,
                 .status = 65},
  };
  EXPECT_EQ(list_lock_holders(PROGRAMS), rm_.holders);
  std::vector<std::string> expected = file_lines();
  expected.push_back(
      "[RESTART MANAGER] pid=4242 app_name=Yedekleme Ajanı service_name= session_id=1 "
      "restartable=false status=1");
  expected.push_back(
      "[RESTART MANAGER] pid=77 app_name=Korvanta Service service_name=KorvantaService "
      "session_id=0 restartable=true status=65");
  EXPECT_EQ(log_.lines(), expected);
}

TEST_F(LockHolders, MoreThanSixteenHoldersComeBackWholeAfterOneRegrow) {
  for (int n : {16, 17, 40}) {
    rm_ = FakeRestartManager{};
    log_.clear();
    rm_.holders = numbered_holders(n);
    const std::vector<LockHolder> holders = list_lock_holders(PROGRAMS);
    EXPECT_EQ(holders, rm_.holders) << n;
    const std::vector<UINT> expected_calls =
        n > 16 ? std::vector<UINT>{16, static_cast<UINT>(n)} : std::vector<UINT>{16};
    EXPECT_EQ(rm_.get_list_capacities, expected_calls) << n;
    EXPECT_EQ(log_.lines().size(), PROGRAMS.size() + n) << n;
    EXPECT_EQ(rm_.open_sessions(), 0);
  }
}

TEST_F(LockHolders, HoldersGrowingBetweenTheCallsAreNotChasedAThirdTime) {
  rm_.holders = numbered_holders(20);
  rm_.before_get_list = [](FakeRestartManager& rm) {
    if (rm.get_list_capacities.size() == 1) rm.holders = numbered_holders(25);
  };
  EXPECT_TRUE(list_lock_holders(PROGRAMS).empty());
  EXPECT_EQ(rm_.get_list_capacities, (std::vector<UINT>{16, 20}));
  // ERROR_MORE_DATA is not a failure worth a line.
  EXPECT_EQ(log_.lines(), file_lines());
  EXPECT_EQ(rm_.open_sessions(), 0);
}

TEST_F(LockHolders, FailuresDegradeToAnEmptyListWithTheirLine) {
  rm_.start_result = ERROR_OUTOFMEMORY;
  EXPECT_TRUE(list_lock_holders(PROGRAMS).empty());
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"[RESTART MANAGER] RmStartSession FAIL"});
  EXPECT_EQ(rm_.sessions_ended, 0);
  EXPECT_TRUE(rm_.registrations.empty());

  rm_ = FakeRestartManager{};
  log_.clear();
  rm_.holders = numbered_holders(2);
  rm_.get_list_error = ERROR_ACCESS_DENIED;
  EXPECT_TRUE(list_lock_holders(PROGRAMS).empty());
  std::vector<std::string> expected = file_lines();
  expected.push_back("[RESTART MANAGER] RmGetList err=5");
  EXPECT_EQ(log_.lines(), expected);
  EXPECT_EQ(rm_.open_sessions(), 0);
}

TEST_F(LockHolders, NoPathsRegistersNothing) {
  EXPECT_TRUE(list_lock_holders({}).empty());
  EXPECT_TRUE(rm_.registrations.empty());
  EXPECT_EQ(rm_.get_list_capacities.size(), 1u);
}

TEST_F(LockHolders, ShutdownAsksPolitelyAndReturnsTheResult) {
  rm_.shutdown_result = RM_FAIL_SHUTDOWN;
  EXPECT_EQ(shutdown_lock_holders(PROGRAMS), static_cast<std::uint32_t>(RM_FAIL_SHUTDOWN));
  EXPECT_EQ(rm_.shutdown_flags, std::vector<ULONG>{0});
  ASSERT_EQ(rm_.registrations.size(), 1u);
  EXPECT_EQ(rm_.registrations[0], PROGRAMS);
  // No "file=" lines here.
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"[RESTART MANAGER] RmShutdown err=351"});
  EXPECT_EQ(rm_.open_sessions(), 0);

  rm_ = FakeRestartManager{};
  log_.clear();
  EXPECT_EQ(shutdown_lock_holders(PROGRAMS), 0u);
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"[RESTART MANAGER] RmShutdown err=0"});
}

TEST_F(LockHolders, ShutdownWithoutSessionReturnsTheStartCodeSilently) {
  rm_.start_result = ERROR_OUTOFMEMORY;
  EXPECT_EQ(shutdown_lock_holders(PROGRAMS), static_cast<std::uint32_t>(ERROR_OUTOFMEMORY));
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_TRUE(rm_.shutdown_flags.empty());
}

// The real Restart Manager of the test machine: the calls go through and nobody holds a
// file nobody opened.
TEST(LockHoldersSystem, RealRestartManagerSeesNoHolderOfUntouchedFiles) {
  ScopedLogCapture log;
  EXPECT_TRUE(list_lock_holders({"C:\\windows\\win.ini"}).empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[RESTART MANAGER] file=C:\\windows\\win.ini"});
  EXPECT_EQ(shutdown_lock_holders({"C:\\windows\\win.ini"}), 0u);
}

}  // namespace
}  // namespace korvanta::setup
