// The installer log: append-only LF lines, UTF-8, nothing created when the folder is missing.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/text.h"
#include "lib/setup_log.h"

namespace korvanta::setup {
namespace {

namespace fs = std::filesystem;

fs::path temp_folder(const char* name) {
  wchar_t buffer[MAX_PATH];
  GetTempPathW(MAX_PATH, buffer);
  fs::path folder = fs::path(buffer) / ("korvanta-log-test-" + std::to_string(GetCurrentProcessId())) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SetupLog, AppendsLinesInOrderWithLfAndKeepsEarlierRuns) {
  const fs::path log = temp_folder("append") / "setup.log";
  {
    std::ofstream earlier(log, std::ios::binary);
    earlier << "[SETUP] from an earlier install\n";
  }
  {
    ScopedLogPath use(narrow(log.wstring()));
    setup_log("[SETUP] launch_args=--sessiz launch_mode=SILENT");
    setup_log("kimlik=Çağrı Ödül");
    setup_log("");
  }
  EXPECT_EQ(read_all(log),
            "[SETUP] from an earlier install\n"
            "[SETUP] launch_args=--sessiz launch_mode=SILENT\n"
            "kimlik=\xC3\x87\x61\xC4\x9Fr\xC4\xB1 \xC3\x96\x64\xC3\xBCl\n"
            "\n");
}

TEST(SetupLog, LinesFromTwoThreadsNeverOverwriteEachOther) {
  const fs::path log = temp_folder("threads") / "setup.log";
  ScopedLogPath use(narrow(log.wstring()));
  auto writer = [](char tag) {
    for (int i = 0; i < 200; ++i) setup_log(std::string(40, tag));
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  std::istringstream lines(read_all(log));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_TRUE(line == std::string(40, 'a') || line == std::string(40, 'b')) << line;
  }
  EXPECT_EQ(count, 400);
}

TEST(SetupLog, MissingFolderDropsTheLineAndCreatesNothing) {
  const fs::path base = temp_folder("missing");
  const fs::path log = base / "no-such-folder" / "setup.log";
  ScopedLogPath use(narrow(log.wstring()));
  setup_log("[SETUP] lost");
  EXPECT_FALSE(fs::exists(base / "no-such-folder"));
  EXPECT_TRUE(fs::is_empty(base));
}

}  // namespace
}  // namespace korvanta::setup
