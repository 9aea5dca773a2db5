// What the elevated installer starts and loads: children end within their limit and start in the
// folder they are given; the desktop application starts with the shell's token, or logs why
// not; a system DLL that cannot be loaded from the system directory ends the process.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "config_test_support.h"
#include "core/clock.h"
#include "core/text.h"
#include "lib/setup_log.h"
#include "main/child_process.h"
#include "main/dll_search.h"
#include "main/launch_application.h"

namespace korvanta::setup {
namespace {

using korvanta::testing::TempDir;
using korvanta::testing::spit;
using korvanta::testing::system_program;

bool process_exists(std::uint32_t pid) {
  UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

TEST(ChildProcess, AChildStillRunningAtTheLimitIsEndedAfterPollingOnTheClock) {
  // A child created suspended never ends by itself: the wait has to give up on it.
  TempDir dir;
  FakeClock fake;
  ScopedClock use(fake);
  const Millis limit(120'000);
  const Result<ChildRun> run =
      run_and_wait(system_program("cmd.exe"), {"/c", "exit", "0"},
                   ChildStart{.creation_flags = CREATE_SUSPENDED, .working_folder = dir.path()},
                   limit);
  ASSERT_TRUE(run.has_value()) << run.error().full_text();
  EXPECT_EQ(run->exit_code, std::nullopt);
  EXPECT_TRUE(run->gone);
  EXPECT_NE(run->pid, 0u);
  EXPECT_FALSE(process_exists(run->pid));
  ASSERT_FALSE(fake.sleeps().empty());
  for (Millis slept : fake.sleeps()) EXPECT_EQ(slept, CHILD_POLL);
  EXPECT_EQ(std::accumulate(fake.sleeps().begin(), fake.sleeps().end(), Millis(0)), limit);
}

TEST(ChildProcess, AChildStartsInTheFolderItIsGiven) {
  TempDir with_marker;
  TempDir without;
  spit(with_marker.path("marker"), "x");
  const std::string cmd = system_program("cmd.exe");
  const std::vector<std::string> probe = {"/c", "if exist marker (exit 5) else (exit 6)"};
  for (const auto& [folder, expected] :
       {std::pair{with_marker.path(), 5u}, std::pair{without.path(), 6u}}) {
    const Result<ChildRun> run =
        run_and_wait(cmd, probe, ChildStart{.working_folder = folder}, Millis(30'000));
    ASSERT_TRUE(run.has_value()) << run.error().full_text();
    EXPECT_EQ(run->exit_code, std::optional<std::uint32_t>(expected)) << folder;
  }
}

// A scripted shell and starts, recording what the launch did.
class ScriptedStarter final : public LaunchStarter {
 public:
  std::optional<std::string> no_shell;       // the session has no shell, for this reason
  std::optional<std::string> shell_problem;  // there is a shell, its token cannot be had
  std::optional<std::string> token_start_problem;
  std::vector<std::string> calls;

  Result<std::optional<UniqueHandle>> shell_token(std::string& no_shell_reason) override {
    calls.push_back("shell_token");
    if (no_shell) {
      no_shell_reason = *no_shell;
      return std::nullopt;
    }
    if (shell_problem) return fail(*shell_problem);
    // Any real handle stands for the token; the scripted start only checks it is passed on.
    token_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return std::optional<UniqueHandle>(UniqueHandle(token_));
  }
  Status start_with_token(HANDLE token, const std::string& app_path) override {
    calls.push_back(std::string("with_token ") + (token == token_ ? "shell" : "other") + " " +
                    app_path);
    if (token_start_problem) return fail(*token_start_problem);
    return {};
  }
  Status start_with_own_token(const std::string& app_path) override {
    calls.push_back("own_token " + app_path);
    return fail("the own start's failure is not reported");
  }

 private:
  HANDLE token_ = nullptr;
};

TEST(LaunchApplication, StartsWithTheShellsTokenAndElevatedOnlyWhenTheSessionHasNoShell) {
  const std::string app = "C:\\Program Files\\Korvanta\\Korvanta.exe";
  struct Case {
    const char* what;
    std::optional<std::string> no_shell;
    std::optional<std::string> shell_problem;
    std::optional<std::string> token_start_problem;
    std::vector<std::string> calls;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"shell token used", std::nullopt, std::nullopt, std::nullopt,
       {"shell_token", "with_token shell " + app}, {}},
      {"no shell: the installer's token, logged", "no shell window", std::nullopt, std::nullopt,
       {"shell_token", "own_token " + app},
       {"[SETUP] launch user_token=none reason=no shell window start=installer_token"}},
      {"a shell of another session only", "shell in session 1, installer in session 0",
       std::nullopt, std::nullopt, {"shell_token", "own_token " + app},
       {"[SETUP] launch user_token=none reason=shell in session 1, installer in session 0 "
        "start=installer_token"}},
      // A user is there: never elevated in their session, even when their token fails us.
      {"the shell's token cannot be had", std::nullopt,
       "open shell token: Erisim engellendi (os error 5)", std::nullopt, {"shell_token"},
       {"[SETUP] launch user_token=failed reason=open shell token: Erisim engellendi (os error 5) "
        "start=none"}},
      {"the start with the shell's token fails", std::nullopt, std::nullopt,
       "start with the shell token", {"shell_token", "with_token shell " + app},
       {"[SETUP] launch user_token=failed reason=start with the shell token start=none"}},
  };
  for (const Case& c : cases) {
    ScopedLogCapture log;
    ScriptedStarter starter;
    starter.no_shell = c.no_shell;
    starter.shell_problem = c.shell_problem;
    starter.token_start_problem = c.token_start_problem;
    start_application(app, starter);
    EXPECT_EQ(starter.calls, c.calls) << c.what;
    EXPECT_EQ(log.lines(), c.log) << c.what;
  }
}

TEST(LaunchApplication, AMissingProgramStillGetsBothLinesAroundTheClose) {
  FakeClock fake;
  ScopedClock use(fake);
  ScopedLogCapture log;
  TempDir dir;
  launch_application(dir.path("Korvanta.exe"));
  const std::vector<std::string>& lines = log.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), LAUNCH_LOG);
  // The close of any running application comes between them (nothing runs here).
  EXPECT_EQ(lines[1], "[SETUP] ui_pids_before=[]");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[SETUP] single_instance_mutex=FREE"), lines.end());
  EXPECT_EQ(lines.back(), SUCCESS_LOG);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(SUCCESS_LOG)), 1);
}

TEST(SystemDll, ASystemDllLoadsFromTheSystemDirectoryAndAMissingOneEndsTheProcess) {
  std::vector<unsigned> exits;
  static std::vector<unsigned>* recorded = nullptr;
  recorded = &exits;
  auto record_exit = [](unsigned code) { recorded->push_back(code); };

  ScopedLogCapture log;
  const HMODULE version = load_system_dll("version.dll", record_exit);
  ASSERT_NE(version, nullptr);
  wchar_t loaded[MAX_PATH];
  const DWORD length = GetModuleFileNameW(version, loaded, MAX_PATH);
  EXPECT_EQ(ascii_lower(narrow(std::wstring_view(loaded, length))),
            ascii_lower(system_program("version.dll")));
  EXPECT_TRUE(exits.empty());
  EXPECT_TRUE(log.lines().empty());

  EXPECT_EQ(load_system_dll("korvanta-missing.dll", record_exit), nullptr);
  EXPECT_EQ(exits, std::vector<unsigned>{SYSTEM_DLL_FAILURE_EXIT_CODE});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "[SETUP] system dll korvanta-missing.dll not loaded from " +
                system_program("korvanta-missing.dll") + ": " +
                Failure::os_error(ERROR_MOD_NOT_FOUND).full_text());
}

}  // namespace
}  // namespace korvanta::setup
