// The install flow's Win32 pieces on a real (Wine) system: child command lines as the runtime
// reads them back, errors of programs that cannot start, canonical paths for the self-copy,
// the install folder's creation errors, legacy cleanup and
// the recursive deletion of the staging folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "config/file_io.h"
#include "config_test_support.h"
#include "core/text.h"
#include "core/win_handle.h"
#include "lib/setup_log.h"
#include "main/child_process.h"
#include "main/install_folder.h"
#include "main/legacy_cleanup.h"
#include "main/service_bringup.h"

namespace korvanta::setup {
namespace {

using korvanta::testing::TempDir;
using korvanta::testing::spit;
using korvanta::testing::system_program;
using korvanta::testing::exists;

TEST(ChildProcess, CommandLineIsReadBackAsTheSameArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {"--install-elevated", "--source", "C:\\Program Files\\Korvanta\\KorvantaService.exe"},
      {"--uninstall"},
      {"a\"b", "tail\\", "with space\\", "", "x\\\\\"y", "ş ğ"},
  };
  const std::string program = "C:\\Program Files\\Korvanta\\KorvantaService.exe";
  for (const auto& args : cases) {
    const std::wstring line = build_command_line(program, args);
    int count = 0;
    LocalMem parsed(reinterpret_cast<HLOCAL>(CommandLineToArgvW(line.c_str(), &count)));
    ASSERT_TRUE(parsed.valid());
    wchar_t** argv = reinterpret_cast<wchar_t**>(parsed.get());
    ASSERT_EQ(count, static_cast<int>(args.size()) + 1) << narrow(line);
    EXPECT_EQ(narrow(argv[0]), program);
    for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(narrow(argv[i + 1]), args[i]) << narrow(line);
  }
  EXPECT_EQ(build_command_line(program, {"--uninstall"}),
            L"\"C:\\Program Files\\Korvanta\\KorvantaService.exe\" --uninstall");
}

TEST(ChildProcess, ExitCodeOfARealChildAndTheSystemErrorOfAMissingOne) {
  TempDir dir;
  const ChildStart start{.working_folder = dir.path()};
  const Result<ChildRun> run =
      run_and_wait(system_program("cmd.exe"), {"/c", "exit", "7"}, start, Millis(30'000));
  ASSERT_TRUE(run.has_value()) << run.error().full_text();
  EXPECT_EQ(run->exit_code, std::optional<std::uint32_t>(7u));

  const std::string missing = dir.path("KorvantaService.exe");
  const Result<ChildRun> none = run_and_wait(missing, {}, start, Millis(30'000));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().top_text(), Failure::os_error(ERROR_FILE_NOT_FOUND).top_text());
  // The registration reports the system's error, not the service program's refusal (here the
  // missing install folder it starts in, or the missing program).
  const Status registration = register_service(missing);
  ASSERT_FALSE(registration.has_value());
  EXPECT_NE(registration.error().os_code(), 0u);
  EXPECT_EQ(registration.error().top_text(),
            Failure::os_error(registration.error().os_code()).top_text());
}

TEST(InstallFolder, CanonicalPathsOfTheSameFileAreEqualAndAMissingFileHasNone) {
  TempDir dir;
  const std::string file = dir.path("KorvantaSetup.exe");
  spit(file, "x");
  std::string other_spelling = ascii_lower(file);
  for (char& c : other_spelling) {
    if (c == '\\') c = '/';
  }
  const auto canonical = canonical_path(file);
  ASSERT_TRUE(canonical.has_value());
  EXPECT_EQ(canonical_path(other_spelling), canonical);
  EXPECT_EQ(canonical_path(dir.path("missing.exe")), std::nullopt);
  EXPECT_NE(canonical_path(dir.path("missing.exe")), canonical);
  EXPECT_NE(own_executable_path(), std::nullopt);
}

TEST(InstallFolder, CreationErrorsCarryTheSystemsCodeAndMessage) {
  TempDir dir;
  spit(dir.path("file"), "x");
  for (const std::string& path : {dir.path("file"), dir.path("file") + "\\sub\\deeper"}) {
    const Status made = create_dir_all(path);
    ASSERT_FALSE(made.has_value()) << path;
    const std::uint32_t code = made.error().os_code();
    // The real error, not "already exists": a file stands where a folder is needed.
    EXPECT_EQ(code, static_cast<std::uint32_t>(ERROR_DIRECTORY)) << path;
    EXPECT_EQ(made.error().top_text(), Failure::os_error(code).top_text());
  }
  EXPECT_TRUE(create_dir_all(dir.path("a\\b\\c")).has_value());
  EXPECT_TRUE(create_dir_all(dir.path("a\\b\\c")).has_value());
}

TEST(InstallFolder, DeleteTreeRemovesNestedAndReadOnlyContent) {
  TempDir dir;
  const std::string staging = dir.path(".update");
  spit(staging + "\\Korvanta.exe", "a");
  spit(staging + "\\deep\\er\\file.bin", "b");
  SetFileAttributesW(widen(staging + "\\Korvanta.exe").c_str(), FILE_ATTRIBUTE_READONLY);
  delete_tree(dir.path(), ".update");
  EXPECT_FALSE(exists(staging));
  delete_tree(dir.path(), ".update");  // a missing folder is no error
}

TEST(LegacyCleanup, ExistingLegacyFilesAreDeletedAndLogged) {
  TempDir dir;
  spit(dir.path("zorv-remote.exe"), "old");
  spit(dir.path("Korvanta.exe.tmp"), "old");
  spit(dir.path("Korvanta.exe"), "current");
  ScopedLogCapture capture;
  remove_legacy_files(dir.path());
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "[SETUP] legacy removed " + dir.path("zorv-remote.exe"),
                                 "[SETUP] legacy removed " + dir.path("Korvanta.exe.tmp"),
                             }));
  EXPECT_FALSE(exists(dir.path("zorv-remote.exe")));
  EXPECT_FALSE(exists(dir.path("Korvanta.exe.tmp")));
  EXPECT_TRUE(exists(dir.path("Korvanta.exe")));
}

}  // namespace
}  // namespace korvanta::setup
