// The knobs file parser: what a line means and what is ignored.
#include "common/knobs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace korvanta::standin {
namespace {

TEST(StandinKnobs, ReadsOnlyTheProgramsOwnKnobs) {
  const Knobs knobs = Knobs::parse(
      "# comment line\r\n"
      "\r\n"
      "app.respawn=3\r\n"
      "  agent.ignore_shutdown = 1  \n"
      "service.stop_pending=1\n"
      "agent.log=C:\\logs\\standin log.txt\n"
      "agent.hold_file=C:\\a=b.txt\n"
      "agent.count=12x\n"
      "agent.count2=-5\n"
      "agent=1\n"
      "agentx.ignore_shutdown=0\n"
      "agent.log2\n"
      "agent.flag=TRUE\n"
      "agent.ignore_shutdown=yes",
      AGENT_PROGRAM);
  EXPECT_TRUE(knobs.flag("ignore_shutdown"));  // later line wins, "yes" is true
  EXPECT_FALSE(knobs.flag("stop_pending"));    // another program's knob
  EXPECT_FALSE(knobs.number("respawn"));
  EXPECT_EQ(knobs.text("log"), "C:\\logs\\standin log.txt");
  EXPECT_EQ(knobs.text("hold_file"), "C:\\a=b.txt");  // only the first '=' splits
  EXPECT_FALSE(knobs.number("count"));                // not a whole number
  EXPECT_EQ(knobs.number("count2"), -5);
  EXPECT_TRUE(knobs.flag("flag"));
  EXPECT_EQ(knobs.text("log2"), "");  // no '=': ignored
  EXPECT_EQ(knobs.text("missing"), "");
}

TEST(StandinKnobs, EmptyOrMissingFileMeansNoKnobs) {
  EXPECT_FALSE(Knobs::parse("", APP_PROGRAM).flag("ignore_shutdown"));
  EXPECT_FALSE(Knobs::parse("app.ignore_shutdown=0\n", APP_PROGRAM).flag("ignore_shutdown"));
}

// Services may see another PROGRAMDATA than interactive programs; the usual folder is always
// looked at too, once.
TEST(StandinKnobs, FileIsLookedForUnderProgramDataThenTheUsualFolder) {
  const std::wstring usual = L"C:\\ProgramData\\KorvantaStandin\\knobs.txt";
  struct Case {
    const wchar_t* program_data;  // nullptr: unset
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {L"C:\\users\\Public", {L"C:\\users\\Public\\KorvantaStandin\\knobs.txt", usual}},
      {L"D:\\Data\\", {L"D:\\Data\\KorvantaStandin\\knobs.txt", usual}},
      {L"c:\\programdata", {L"c:\\programdata\\KorvantaStandin\\knobs.txt"}},
      {nullptr, {usual}},
  };
  wchar_t saved[512] = {};
  const DWORD saved_length = GetEnvironmentVariableW(L"PROGRAMDATA", saved, 512);
  for (const Case& c : cases) {
    SetEnvironmentVariableW(L"PROGRAMDATA", c.program_data);
    EXPECT_EQ(knobs_file_paths(), c.expected) << (c.program_data ? "set" : "unset");
  }
  SetEnvironmentVariableW(L"PROGRAMDATA", saved_length > 0 ? saved : nullptr);
}

}  // namespace
}  // namespace korvanta::standin
