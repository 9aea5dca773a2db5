// What the MSI's custom actions make of a run of KorvantaSetup.exe: the outcome from the exit
// code and the run's own log lines, the Windows Installer result, the bounded wait, and the
// reading of setup.log from where the run began.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "config_test_support.h"
#include "core/clock.h"
#include "core/text.h"
#include "msi/setup_outcome.h"

namespace korvanta::msi {
namespace {

using korvanta::testing::TempDir;
using korvanta::testing::spit;
using korvanta::testing::system_program;

TEST(MsiOutcome, ExitCodeAndTheRunsOwnRebootLinesDecide) {
  const std::string reboot =
      "[SETUP] reboot replace scheduled\n[SETUP] sessiz hata=reboot-gerekli\n";
  const struct {
    const char* what;
    Result<std::uint32_t> exit_code;
    std::string run_log;
    SetupOutcome outcome;
    std::uint32_t result;
  } cases[] = {
      {"success", 0u, "[SETUP] success service=RUNNING agent=YES new_ui=spawned\n",
       SetupOutcome::Done, 0},
      {"success whatever the log says", 0u, reboot, SetupOutcome::Done, 0},
      {"reboot branch", 2u, "UPGRADE SUMMARY\n" + reboot, SetupOutcome::RebootRequired, 3010},
      {"registration failure", 2u, "[SETUP] sessiz hata=hizmet kurulamadı: exit 1\n",
       SetupOutcome::Failed, 1603},
      {"failure line alone: the swap was not scheduled", 2u,
       "[SETUP] sessiz hata=reboot-gerekli\n", SetupOutcome::Failed, 1603},
      {"scheduled, then another failure", 2u,
       "[SETUP] reboot replace scheduled\n[SETUP] sessiz hata=iptal\n", SetupOutcome::Failed, 1603},
      {"the words inside another line", 2u,
       "[SETUP] x=[SETUP] reboot replace scheduled\n[SETUP] y=[SETUP] sessiz hata=reboot-gerekli\n",
       SetupOutcome::Failed, 1603},
      {"reboot lines with an exit code the installer never gives", 1u, reboot,
       SetupOutcome::Failed, 1603},
      {"no log at all", 2u, "", SetupOutcome::Failed, 1603},
      {"not started", std::unexpected(Failure::os_error(ERROR_FILE_NOT_FOUND)), reboot,
       SetupOutcome::Failed, 1603},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome_of(c.exit_code, c.run_log), c.outcome) << c.what;
    EXPECT_EQ(installer_result(outcome_of(c.exit_code, c.run_log)), c.result) << c.what;
  }
}

TEST(MsiOutcome, RunGivesTheExitCodeOrTheSystemsErrorAndEndsARunPastItsLimit) {
  const Result<std::uint32_t> seven =
      run_bounded(system_program("cmd.exe"), {"/c", "exit", "7"}, SETUP_RUN_LIMIT);
  ASSERT_TRUE(seven.has_value()) << seven.error().full_text();
  EXPECT_EQ(*seven, 7u);

  TempDir dir;
  const Result<std::uint32_t> missing = run_bounded(dir.path("KorvantaSetup.exe"), {}, SETUP_RUN_LIMIT);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().os_code(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));

  // A program that does not end by itself (a shell waiting for input), on a virtual clock: the
  // wait polls at its cadence up to the limit, then ends it and says so.
  FakeClock fake;
  ScopedClock scoped(fake);
  const Result<std::uint32_t> hung =
      run_bounded(system_program("cmd.exe"), {"/k"}, std::chrono::milliseconds(1000));
  ASSERT_FALSE(hung.has_value());
  EXPECT_EQ(hung.error().full_text(), "KorvantaSetup.exe 1000 ms icinde bitmedi, sonlandirildi");
  EXPECT_EQ(fake.sleeps(), std::vector<Millis>(5, SETUP_RUN_POLL));
}

TEST(MsiOutcome, LogIsReadFromWhereTheRunBeganAndNeverThroughALink) {
  TempDir dir;
  const std::string log = dir.path("setup.log");
  EXPECT_EQ(log_size(log), 0u);
  EXPECT_EQ(log_since(log, 0), "");
  spit(log, "earlier run\n");
  const std::uint64_t offset = log_size(log);
  EXPECT_EQ(offset, 12u);
  spit(log, "earlier run\nthis run\n");
  EXPECT_EQ(log_since(log, offset), "this run\n");
  spit(log, "new\n");  // replaced by a shorter log: all of it is this run's
  EXPECT_EQ(log_since(log, offset), "new\n");

  TempDir elsewhere;
  spit(elsewhere.path("other.log"), "[SETUP] reboot replace scheduled\n");
  const std::string linked = dir.path("linked.log");
  ASSERT_TRUE(CreateSymbolicLinkW(widen(linked).c_str(), widen(elsewhere.path("other.log")).c_str(), 0))
      << GetLastError();
  EXPECT_EQ(log_size(linked), 0u);
  EXPECT_EQ(log_since(linked, 0), "");
}

}  // namespace
}  // namespace korvanta::msi
