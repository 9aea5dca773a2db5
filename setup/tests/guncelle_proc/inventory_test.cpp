// Process inventory against a scripted process table: record order, the exclusion of the
// installer, the filtered views and their asymmetry, integrity labels, the snapshot log lines
// and the agent wait's cadence.
#include <gtest/gtest.h>

#include "guncelle/process_inventory.h"
#include "proc_fixture.h"

namespace korvanta::setup::testing {
namespace {

using Pids = std::vector<std::uint32_t>;

// Expectations: case and separator are folded, and matching is a plain prefix, so Korvanta2
// counts. An installer name is excluded in any case, while another drive, a cut-off folder and an
// empty path never match.
TEST(IsProductPath, FoldsSeparatorsAndCaseAndExcludesTheInstaller) {
  struct Case {
    const char* path;
    bool product;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Korvanta\\Korvanta.exe", true},
      {"c:/program files/korvanta/KorvantaAgent.exe", true},
      {"C:\\PROGRAM FILES\\ZORV-REMOTE\\zorv-remote.exe", true},
      {"C:\\KORVANTA\\KorvantaService.exe", true},
      {"C:\\Program Files\\Korvanta2\\Korvanta.exe", true},  // plain prefix, no separator
      {"C:\\Program Files\\Korvanta\\KorvantaSetup.exe", false},
      {"C:\\Program Files\\Korvanta\\KORVANTASETUP.EXE", false},
      {"C:\\KORVANTA\\old\\korvantasetup.exe.bak", false},
      {"C:\\Tools\\KorvantaService.exe", false},
      {"D:\\Program Files\\Korvanta\\Korvanta.exe", false},
      {"C:\\Program Files\\Korvant", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_product_path(c.path), c.product) << c.path;
}

// Only 0x2000, 0x3000 and 0x4000 have names. Every other value becomes "0x" plus uppercase hex
// without padding, so 0 gives "0x0" and 0xABC keeps its digits.
TEST(IntegrityLabel, NamesTheThreeLevelsAndHexForOthers) {
  EXPECT_EQ(integrity_label(0x2000), "Medium");
  EXPECT_EQ(integrity_label(0x3000), "High");
  EXPECT_EQ(integrity_label(0x4000), "SYSTEM");
  EXPECT_EQ(integrity_label(0x1000), "0x1000");
  EXPECT_EQ(integrity_label(0x2100), "0x2100");
  EXPECT_EQ(integrity_label(0xABC), "0xABC");
  EXPECT_EQ(integrity_label(0), "0x0");
}

class InventoryTest : public ProcFixture {};

// Expected order 20, 21, 50, 30, 40: grouped by name in a fixed table order (Korvanta.exe,
// zorv-remote.exe, service, agent), then by snapshot order. Name matching ignores case, but a
// trailing blank or a shorter name does not match. Both installer entries are dropped: the fake's
// own KorvantaSetup.exe and pid 100 added under a product name.
TEST_F(InventoryTest, RecordsComeByTableNameThenSnapshotOrderWithoutTheInstaller) {
  os.add(40, "KorvantaAgent.exe", AGENT);
  os.add(20, "KORVANTA.EXE", APP);
  os.add(30, "KorvantaService.exe", SERVICE);
  os.add(50, "zorv-remote.exe", "C:\\Program Files\\ZORV-REMOTE\\zorv-remote.exe");
  os.add(21, "Korvanta.exe", APP);
  os.add(60, "Korvanta.exe ", APP);   // trailing blank: another name
  os.add(61, "Korvant.exe", APP);
  os.add(os.self_pid, "Korvanta.exe", APP);  // the installer under a product name: never listed

  const auto records = snapshot_processes();
  Pids pids = pids_of(records);
  EXPECT_EQ(pids, (Pids{20, 21, 50, 30, 40}));
  // The record keeps the snapshot's spelling of the name.
  EXPECT_EQ(records[0].name, "KORVANTA.EXE");
}

// The asymmetry: product_processes needs a path in the product folders, dropping 11 (unreadable),
// 12 and 20. ui_processes and its count keep the unreadable 11, yet ui_pids and is_product_pid
// drop it. pids_named also filters by folder, so the service under C:\Tools gives nothing. None of
// these calls log.
TEST_F(InventoryTest, ViewsFilterByFolderButUiKeepsUnreadablePaths) {
  os.add(10, "Korvanta.exe", APP);
  os.add(11, "Korvanta.exe", "");                           // path unreadable
  os.add(12, "Korvanta.exe", "C:\\Elsewhere\\Korvanta.exe");  // outside the product folders
  os.add(20, "KorvantaService.exe", "C:\\Tools\\KorvantaService.exe");
  os.add(30, "KorvantaAgent.exe", AGENT);
  os.add(31, "korvantaagent.exe", "c:/program files/korvanta/KorvantaAgent.exe");

  EXPECT_EQ(pids_of(product_processes()), (Pids{10, 30, 31}));
  EXPECT_EQ(pids_of(ui_processes()), (Pids{10, 11}));
  EXPECT_EQ(ui_process_count(), 2u);
  EXPECT_EQ(ui_pids(), (Pids{10}));
  EXPECT_EQ(pids_named("KORVANTAAGENT.EXE"), (Pids{30, 31}));
  EXPECT_EQ(pids_named("KorvantaService.exe"), Pids{});
  EXPECT_TRUE(is_product_pid(10));
  EXPECT_FALSE(is_product_pid(11));
  EXPECT_FALSE(is_product_pid(20));
  EXPECT_FALSE(is_product_pid(999));
  EXPECT_TRUE(lines().empty());
}

// The snapshot log lists every record, including the service outside the product folders, in
// record order. An unreadable session is written as 0, a missing rid as "?" and an unreadable path
// as empty; 0x1000 uses the hex label.
TEST_F(InventoryTest, SnapshotLogNamesEveryRecordWithIntegrityAndDegradedValues) {
  os.add(10, "Korvanta.exe", APP).rid = 0x2000;
  os.add(20, "KorvantaService.exe", "C:\\Tools\\KorvantaService.exe").rid = 0x4000;
  auto& agent = os.add(30, "KorvantaAgent.exe", AGENT);
  agent.rid = 0x1000;
  agent.session = 2;
  auto& blind = os.add(31, "KorvantaAgent.exe", "");
  blind.rid.reset();
  blind.session_unreadable = true;

  log_process_snapshot("before");
  EXPECT_EQ(lines(), (std::vector<std::string>{
      "[SETUP PROCESS] snapshot=before",
      "[SETUP PROCESS] name=Korvanta.exe pid=10 session_id=1 elevated/system=Medium "
      "path=C:\\Program Files\\Korvanta\\Korvanta.exe",
      "[SETUP PROCESS] name=KorvantaService.exe pid=20 session_id=1 elevated/system=SYSTEM "
      "path=C:\\Tools\\KorvantaService.exe",
      "[SETUP PROCESS] name=KorvantaAgent.exe pid=30 session_id=2 elevated/system=0x1000 "
      "path=C:\\Program Files\\Korvanta\\KorvantaAgent.exe",
      "[SETUP PROCESS] name=KorvantaAgent.exe pid=31 session_id=0 elevated/system=? path=",
  }));
}

// Two passes: nothing running, then a running process hidden by a failed snapshot. Both give empty
// views and only the header line; log.clear() keeps the second pass's lines apart.
TEST_F(InventoryTest, NothingRunningOrNoSnapshotGivesEmptyAnswers) {
  for (bool snapshot_fails : {false, true}) {
    log.clear();
    os.snapshot_fails = snapshot_fails;
    if (snapshot_fails) os.add(10, "Korvanta.exe", APP);
    EXPECT_TRUE(snapshot_processes().empty());
    EXPECT_TRUE(ui_pids().empty());
    EXPECT_EQ(ui_process_count(), 0u);
    log_process_snapshot("abort");
    EXPECT_EQ(lines(), std::vector<std::string>{"[SETUP PROCESS] snapshot=abort"});
  }
}

// Timeout 0 checks once without sleeping. 10000 ms gives 50 sleeps of 200 ms, with a final check
// after the last.
TEST_F(InventoryTest, AgentWaitPollsEvery200msAndChecksOnceMoreAtTheEnd) {
  EXPECT_FALSE(wait_for_agent_process(0));
  EXPECT_TRUE(clock.sleeps().empty());

  EXPECT_FALSE(wait_for_agent_process(10'000));
  EXPECT_EQ(clock.sleeps().size(), 50u);
  for (Millis s : clock.sleeps()) EXPECT_EQ(s, Millis(200));

  clock.clear_sleeps();
  // An agent outside the product folders does not count; one that starts 1 s later does.
  os.add(7, "KorvantaAgent.exe", "C:\\Elsewhere\\KorvantaAgent.exe");
  os.add(8, "KorvantaAgent.exe", AGENT).starts_at = clock.now() + Millis(1000);
  EXPECT_TRUE(wait_for_agent_process(10'000));
  EXPECT_EQ(sleeps_ms(), (std::vector<long long>{200, 200, 200, 200, 200}));
}

}  // namespace
}  // namespace korvanta::setup::testing
