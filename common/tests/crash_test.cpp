// The expected-shutdown marker: exact bytes, both locations, abnormal reasons skipped, and a
// blocked first location not stopping the second copy.
#include "crash/expected_shutdown.h"

#include "core/safe_file.h"

#include "config_test_support.h"
#include "link_test_support.h"
#include "config/config_paths.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::exists;
using testing::slurp;
using testing::spit;

// Every test gets its own PROGRAMDATA and APPDATA.
class ExpectedShutdownTest : public ::testing::Test {
 protected:
  static void remove_local_logs() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(widen(logs_dir())), ignored);
  }

  std::string local_marker() const { return logs_dir() + "\\expected-shutdown.json"; }
  std::string shared_marker() const {
    return temp_.path("Korvanta\\logs\\expected-shutdown.json");
  }

  TempDir temp_;
  ScopedEnv programdata_{L"PROGRAMDATA", temp_.path()};
  ScopedEnv appdata_{L"APPDATA", temp_.path("appdata")};
};

TEST(ShutdownReasonTest, NamesValuesAndExpectedness) {
  struct Case {
    ShutdownReason reason;
    std::uint32_t value;
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      {ShutdownReason::USER_EXIT, 0, "USER_EXIT", true},
      {ShutdownReason::TRAY_EXIT, 1, "TRAY_EXIT", true},
      {ShutdownReason::INSTALLER_SHUTDOWN, 2, "INSTALLER_SHUTDOWN", true},
      {ShutdownReason::UPDATE_SHUTDOWN, 3, "UPDATE_SHUTDOWN", true},
      {ShutdownReason::WINDOWS_SHUTDOWN, 4, "WINDOWS_SHUTDOWN", true},
      {ShutdownReason::SINGLE_INSTANCE_HANDOFF, 5, "SINGLE_INSTANCE_HANDOFF", true},
      {ShutdownReason::CONTROLLED_RELAUNCH, 6, "CONTROLLED_RELAUNCH", true},
      {ShutdownReason::RUNTIME_PANIC, 7, "RUNTIME_PANIC", false},
      {ShutdownReason::NATIVE_EXCEPTION, 8, "NATIVE_EXCEPTION", false},
      {ShutdownReason::FATAL_RUNTIME_ERROR, 9, "FATAL_RUNTIME_ERROR", false},
      {ShutdownReason::RENDER_FAILURE, 10, "RENDER_FAILURE", false},
      {ShutdownReason::GRAPHICS_BACKEND_FAILURE, 11, "GRAPHICS_BACKEND_FAILURE", false},
      {ShutdownReason::OUT_OF_MEMORY, 12, "OUT_OF_MEMORY", false},
      {ShutdownReason::STACK_OVERFLOW, 13, "STACK_OVERFLOW", false},
      {ShutdownReason::UNEXPECTED_PROCESS_EXIT, 14, "UNEXPECTED_PROCESS_EXIT", false},
      {ShutdownReason::EXTERNAL_TERMINATION, 15, "EXTERNAL_TERMINATION", false},
      {ShutdownReason::UNKNOWN_ABRUPT_TERMINATION, 16, "UNKNOWN_ABRUPT_TERMINATION", false},
      {ShutdownReason::UNKNOWN, 17, "UNKNOWN", false},
  };
  ASSERT_EQ(std::size(cases), SHUTDOWN_REASON_COUNT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<std::uint32_t>(c.reason), c.value);
    EXPECT_EQ(shutdown_reason_name(c.reason), c.name);
    EXPECT_EQ(is_expected_shutdown(c.reason), c.expected);
  }
  EXPECT_FALSE(is_expected_shutdown(static_cast<ShutdownReason>(200)));
}

TEST(ExpectedShutdownJsonTest, CompactKeysInOrder) {
  EXPECT_EQ(expected_shutdown_json({4294967295u, 18446744073709551615ull, "INSTALLER_SHUTDOWN"}),
            R"({"pid":4294967295,"generation":18446744073709551615,"reason":"INSTALLER_SHUTDOWN"})");
  EXPECT_EQ(expected_shutdown_json({0, 0, "USER_EXIT"}),
            R"({"pid":0,"generation":0,"reason":"USER_EXIT"})");
}

// One test for everything that writes beside the executable: CTest may run the tests of this
// program in parallel processes, and they would share that folder.
TEST_F(ExpectedShutdownTest, WritesBothLocations) {
  remove_local_logs();
  {
    SCOPED_TRACE("two markers: the last one wins in both places");
    write_expected_shutdown(412, 0, ShutdownReason::INSTALLER_SHUTDOWN);
    write_expected_shutdown(9876, 3, ShutdownReason::INSTALLER_SHUTDOWN);
    const std::string expected = R"({"pid":9876,"generation":3,"reason":"INSTALLER_SHUTDOWN"})";
    EXPECT_EQ(slurp(local_marker()), expected);
    EXPECT_EQ(slurp(shared_marker()), expected);
    remove_local_logs();
    std::filesystem::remove_all(std::filesystem::path(widen(temp_.path("Korvanta"))));
  }
  {
    SCOPED_TRACE("abnormal reasons write nothing");
    for (std::uint32_t value = 7; value < SHUTDOWN_REASON_COUNT; ++value) {
      write_expected_shutdown(412, 0, static_cast<ShutdownReason>(value));
    }
    write_expected_shutdown(412, 0, static_cast<ShutdownReason>(1000));
    EXPECT_FALSE(exists(local_marker()));
    EXPECT_FALSE(exists(shared_marker()));
  }
  {
    SCOPED_TRACE("a blocked first location still leaves the second copy");
    // A plain file named "logs" beside the executable: the folder cannot be made.
    spit(logs_dir(), "not a folder");
    write_expected_shutdown(7, 0, ShutdownReason::INSTALLER_SHUTDOWN);
    EXPECT_EQ(slurp(logs_dir()), "not a folder");
    EXPECT_EQ(slurp(shared_marker()), R"({"pid":7,"generation":0,"reason":"INSTALLER_SHUTDOWN"})");
  }
  remove_local_logs();
}

TEST_F(ExpectedShutdownTest, LocationsFollowExecutableAndProgramData) {
  wchar_t exe[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const std::string exe_dir =
      narrow(std::filesystem::path(std::wstring(exe, length)).parent_path().wstring());
  EXPECT_EQ(logs_dir(), exe_dir + "\\logs");
  EXPECT_EQ(shared_logs_dir(), temp_.path() + "\\Korvanta\\logs");
  ScopedEnv unset(L"PROGRAMDATA", std::nullopt);
  EXPECT_EQ(shared_logs_dir(), "C:\\ProgramData\\Korvanta\\logs");
}

TEST_F(ExpectedShutdownTest, WriteJsonFileCreatesFoldersAndReportsFailure) {
  const std::string nested = temp_.path("a\\b\\c\\marker.json");
  EXPECT_TRUE(write_json_file(nested, {1, 2, "TRAY_EXIT"}));
  EXPECT_EQ(slurp(nested), R"({"pid":1,"generation":2,"reason":"TRAY_EXIT"})");
  // Overwrites a longer earlier content completely.
  EXPECT_TRUE(write_json_file(nested, {3, 0, "USER_EXIT"}));
  EXPECT_EQ(slurp(nested), R"({"pid":3,"generation":0,"reason":"USER_EXIT"})");
  // The path is a folder: not written.
  EXPECT_FALSE(write_json_file(temp_.path("a"), {1, 2, "TRAY_EXIT"}));
  // A reason that is not UTF-8 cannot be serialised.
  EXPECT_FALSE(write_json_file(temp_.path("bad.json"), {1, 2, "\xff"}));
  EXPECT_FALSE(exists(temp_.path("bad.json")));
}

TEST_F(ExpectedShutdownTest, ALinkOnTheWayOrAtTheNameIsRefusedAndNothingBehindItChanges) {
  // Decoys where the links point: a file that must not be truncated, a folder that must not
  // get a marker.
  spit(temp_.path("victim\\expected-shutdown.json"), "decoy");
  spit(temp_.path("victim\\system.ini"), "precious");
  spit(temp_.path("own\\keep.txt"), "keep");
  const bool linked = testing::make_link(temp_.path(), "Korvanta", "victim") &&
                      testing::make_link(temp_.path("own"), "expected-shutdown.json", "../victim/system.ini");
  if (!linked) {
    GTEST_SKIP() << "no symbolic links on this platform";
  }
  const std::string victim_before = testing::tree_snapshot(temp_.path("victim"));
  struct Case {
    std::string path;
  } cases[] = {
      {shared_marker()},                                      // the folder on the way is a link
      {temp_.path("Korvanta\\new\\expected-shutdown.json")},  // a folder to make behind it
      {temp_.path("own\\expected-shutdown.json")},             // the marker's own name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Status written = write_marker_file(c.path, {1, 0, "INSTALLER_SHUTDOWN"});
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(refusal_reason(written.error()), "") << written.error().full_text();
  }
  EXPECT_EQ(testing::tree_snapshot(temp_.path("victim")), victim_before);
  EXPECT_FALSE(exists(temp_.path("victim\\new")));
  // The refused location comes back for the log; the other one is written all the same.
  remove_local_logs();
  const std::vector<MarkerRefusal> refused = write_expected_shutdown(5, 0, ShutdownReason::INSTALLER_SHUTDOWN);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].path, temp_.path() + "\\Korvanta\\logs\\expected-shutdown.json");
  EXPECT_EQ(slurp(local_marker()), R"({"pid":5,"generation":0,"reason":"INSTALLER_SHUTDOWN"})");
  EXPECT_EQ(testing::tree_snapshot(temp_.path("victim")), victim_before);
  remove_local_logs();
}

}  // namespace
}  // namespace korvanta
