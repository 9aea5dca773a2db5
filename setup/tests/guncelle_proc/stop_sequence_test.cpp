// The stop sequence in virtual time on a scripted machine: the order of its steps, the
// escalation passes with their 1500 ms mutex probing and 400 ms pauses, the classification of
// lock holders, the two error texts and the summary block written exactly once.
#include <gtest/gtest.h>

#include <algorithm>

#include "guncelle/named_objects.h"
#include "guncelle/stop_sequence.h"
#include "proc_fixture.h"

namespace korvanta::setup::testing {
namespace {

using Lines = std::vector<std::string>;
using Ms = std::vector<long long>;

// Fixture for the stop-sequence tests; the two helpers only filter the log lines captured by
// ProcFixture, keeping their order, so tests can check one part of the log without matching the
// whole of it.
class StopSequenceTest : public ProcFixture {
 protected:
  // The lines from the summary title to the end.
  Lines summary() const {
    // If the title was never written, find returns end and summary() is empty, so tests that index
    // it (summary()[7], summary().back()) depend on the title being present. When it is there,
    // index 0 is the title, 1 the underline and 7 the restart_manager line.
    auto it = std::find(lines().begin(), lines().end(), "INSTALL SHUTDOWN SUMMARY");
    return Lines(it, lines().end());
  }
  Lines lines_starting(std::string_view prefix) const {
    Lines out;
    for (const std::string& l : lines()) {
      // Prefix match only, so "[SETUP] pid=" collects kill and wait lines for every pid, in log
      // order.
      if (l.starts_with(prefix)) out.push_back(l);
    }
    return out;
  }
};

// With no files installed and no processes, every lock test reports MISSING and the first pass
// succeeds without any escalation retry.
TEST_F(StopSequenceTest, NothingInstalledNothingRunningSucceedsInTheFirstPass) {
  ASSERT_TRUE(stop_running_product().has_value());
  EXPECT_EQ(lines(), (Lines{
      "[SETUP SERVICE] initial_state=UNKNOWN pid=0",
      "[SETUP PROCESS] snapshot=before",
      "[RESTART MANAGER] before count=0",
      "[SETUP SERVICE] stop_requested state=STOPPED pid=0 process_exit=true",
      "[SETUP] agent_pids_before=[]",
      "[SETUP] remaining_agent_count=0",
      "[SETUP] ui_pids_before=[]",
      "[SETUP] ui shutdown wait_ms=2000",
      "[SETUP] ui_pids_after_event=[]",
      "[SETUP] old_ui_count=0",
      "[RESTART MANAGER] after_shutdown count=0",
      "[SETUP] single_instance_mutex=FREE",
      "INSTALL SHUTDOWN SUMMARY",
      "========================",
      "service_initial_state=UNKNOWN service_pid=0 service_stopped=true",
      "agent_pids_before=[]",
      "agent_pids_after=[]",
      "ui_pids_before=[]",
      "ui_pids_after=[]",
      "restart_manager_before=0 restart_manager_after=0",
      "remaining_lock_holders=0",
      "lock_test_app=MISSING",
      "lock_test_service=MISSING",
      "lock_test_agent=MISSING",
      "replace_started=YES",
  }));
  // Only the 2000 ms grace wait for the UI: the mutex is FREE on the first probe, so no 100 ms
  // probe sleeps or 400 ms pauses follow.
  EXPECT_EQ(sleeps_ms(), Ms{2000});
  // The fake traces three listings around one shutdown, while only the before and after_shutdown
  // counts appear in the log.
  EXPECT_EQ(os.trace_matching("rm-"), (Lines{"rm-list", "rm-list", "rm-shutdown", "rm-list"}));
}

// Every process leaves within its wait: the service after 300 ms, the agent 200 ms after its event
// and the app 700 ms after its event, which is inside the 2000 ms grace.
TEST_F(StopSequenceTest, EverythingStopsPolitelyAndTheFirstPassKillsNothing) {
  os.files_installed = true;
  os.existing_events = {std::string(APP_SHUTDOWN_EVENT), std::string(AGENT_SHUTDOWN_EVENT)};
  os.add(30, "KorvantaService.exe", SERVICE).rid = 0x4000;
  os.service = {.installed = true, .pid = 30, .stops_after = Millis(300),
                .process_lingers = Millis(50)};
  auto& agent = os.add(40, "KorvantaAgent.exe", AGENT);
  agent.exit_on_event = AGENT_SHUTDOWN_EVENT;
  agent.exit_delay = Millis(200);
  auto& app = os.add(10, "Korvanta.exe", APP);
  app.exit_on_event = APP_SHUTDOWN_EVENT;
  app.exit_delay = Millis(700);
  app.holds_mutex = true;

  ASSERT_TRUE(stop_running_product().has_value());
  // The two STOP_PENDING lines are polls made while the service's 300 ms stop is still running.
  EXPECT_EQ(lines_starting("[SETUP SERVICE]"), (Lines{
      "[SETUP SERVICE] initial_state=RUNNING pid=30",
      "[SETUP SERVICE] recovery disabled",
      "[SETUP SERVICE] stop_requested",
      "[SETUP SERVICE] state=STOP_PENDING pid=30",
      "[SETUP SERVICE] state=STOP_PENDING pid=30",
      "[SETUP SERVICE] state=STOPPED pid=0",
      "[SETUP SERVICE] stop_requested state=STOPPED pid=0 process_exit=true",
  }));
  EXPECT_EQ(os.trace_matching("kill"), Lines{});
  // A shutdown marker is written only for the desktop app's pid, not for the service or the agent.
  EXPECT_EQ(os.trace_matching("marker"), Lines{"marker 10"});
  EXPECT_EQ(summary(), (Lines{
      "INSTALL SHUTDOWN SUMMARY",
      "========================",
      "service_initial_state=RUNNING service_pid=30 service_stopped=true",
      "agent_pids_before=[40]",
      "agent_pids_after=[]",
      "ui_pids_before=[10]",
      "ui_pids_after=[]",
      "restart_manager_before=0 restart_manager_after=0",
      "remaining_lock_holders=0",
      "lock_test_app=OK",
      "lock_test_service=OK",
      "lock_test_agent=OK",
      "replace_started=YES",
  }));
  // Recovery is disabled by deleting the failure actions once, before the stop is requested.
  EXPECT_EQ(os.service.failure_actions_deleted, 1);
}

// Pid 77 is named by the Restart Manager holder list and runs from the service path, but it is not
// the registered service, so the service stop does not reach it.
TEST_F(StopSequenceTest, ProductHolderIsKilledAsRestartManagerAndRespawnedAppAsPathMatch) {
  os.files_installed = true;
  os.rm_list_cost = Millis(50);
  os.holders.push_back({{.app_name = "Korvanta Service", .service_name = "KorvantaService",
                         .pid = 77, .session_id = 0, .restartable = true, .status = 1},
                        SERVICE});
  os.add(77, "KorvantaService.exe", SERVICE);  // left over, not registered as the service
  // No exit_on_event is set, so the event does nothing and only a kill ends it; respawns = 1 lets
  // it come back once.
  auto& app = os.add(10, "Korvanta.exe", APP);  // ignores its event, comes back 10 ms after a kill
  app.respawns = 1;
  app.respawn_delay = Millis(10);

  ASSERT_TRUE(stop_running_product().has_value());
  EXPECT_EQ(lines_starting("[RESTART MANAGER]"), (Lines{
      "[RESTART MANAGER] before count=1",
      "[RESTART MANAGER] after_shutdown count=1",
      "[RESTART MANAGER] file_lock pid=77 app=Korvanta Service svc=KorvantaService session=0 "
      "restartable=true status=1",
  }));
  // The app is killed first by the UI force stop. Then the escalation kills 77 as a Restart
  // Manager holder and the respawned copy, which the fake starts as pid 9000, by its path.
  EXPECT_EQ(lines_starting("[SETUP] pid="), (Lines{
      "[SETUP] pid=10 shutdown_method=TerminateProcess path=" + APP,
      "[SETUP] pid=10 shutdown_method=ui-force",
      "[SETUP] pid=10 wait_result=true still_alive=false",
      "[SETUP] pid=10 wait_result=true still_alive=false",
      "[SETUP] pid=77 shutdown_method=restart-manager",
      "[SETUP] pid=77 wait_result=true still_alive=false",
      "[SETUP] pid=9000 shutdown_method=path-match",
      "[SETUP] pid=9000 wait_result=true still_alive=false",
  }));
  // No retry lines means the first escalation pass cleared every holder.
  EXPECT_EQ(lines_starting("[SETUP] retry="), Lines{});
  EXPECT_EQ(summary().back(), "replace_started=YES");
  // after_shutdown is still 1 because the Restart Manager shutdown did not end pid 77; only the
  // kill that follows did.
  EXPECT_EQ(summary()[7], "restart_manager_before=1 restart_manager_after=1");
}

// backup.exe runs outside the product folders, so it is never killed. Each of the three passes
// fails, and the error names the holder as pid:app_name.
TEST_F(StopSequenceTest, ForeignHolderFailsThreePassesAndIsNamedInTheError) {
  os.files_installed = true;
  os.add(4242, "backup.exe", "C:\\Backup\\backup.exe");
  os.holders.push_back({{.app_name = "Backup Agent", .pid = 4242, .session_id = 1}, AGENT});

  const Status result = stop_running_product();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().top_text(), "Korvanta disi kilit: 4242:Backup Agent");
  EXPECT_EQ(lines_starting("[SETUP] retry="), (Lines{
      "[SETUP] retry=1 remaining_rm=1 foreign=1",
      "[SETUP] retry=2 remaining_rm=1 foreign=1",
      "[SETUP] retry=3 remaining_rm=1 foreign=1",
  }));
  EXPECT_EQ(os.trace_matching("kill"), Lines{});
  EXPECT_EQ(count_lines("INSTALL SHUTDOWN SUMMARY"), 1u);
  // lock_test_agent=LOCK because this holder was scripted on the AGENT path, while the app and
  // service files test OK.
  EXPECT_EQ(summary(), (Lines{
      "INSTALL SHUTDOWN SUMMARY",
      "========================",
      "service_initial_state=UNKNOWN service_pid=0 service_stopped=true",
      "agent_pids_before=[]",
      "agent_pids_after=[]",
      "ui_pids_before=[]",
      "ui_pids_after=[]",
      "restart_manager_before=1 restart_manager_after=1",
      "remaining_lock_holders=1",
      "lock_test_app=OK",
      "lock_test_service=OK",
      "lock_test_agent=LOCK",
      "replace_started=NO",
  }));
  // The abort block comes after the third pass, before the summary.
  const auto abort_at = std::find(lines().begin(), lines().end(), "[SETUP PROCESS] snapshot=abort");
  ASSERT_NE(abort_at, lines().end());
  // No process line follows snapshot=abort, so backup.exe is not listed as a remaining product
  // process.
  EXPECT_EQ(*(abort_at + 1), "[SETUP CLOSE FAILURE] remaining_processes:");
  EXPECT_EQ(*(abort_at + 2), "INSTALL SHUTDOWN SUMMARY");  // the lock wait failed first
  // The 2000 ms grace, then one 400 ms pause per pass. There are no 100 ms probe sleeps because
  // the mutex is free.
  EXPECT_EQ(sleeps_ms(), (Ms{2000, 400, 400, 400}));
}

// The pid-0 holder raises remaining_rm and foreign to 2, but only the holder with a real pid is
// named in the error.
TEST_F(StopSequenceTest, HoldersWithPidZeroAreCountedButNeverNamed) {
  os.files_installed = true;
  os.add(4242, "backup.exe", "C:\\Backup\\backup.exe");
  os.holders.push_back({{.app_name = "System", .pid = 0}, APP});
  os.holders.push_back({{.app_name = "Backup Agent", .pid = 4242}, AGENT});
  Status result = stop_running_product();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().top_text(), "Korvanta disi kilit: 4242:Backup Agent");
  EXPECT_EQ(lines_starting("[SETUP] retry=").back(), "[SETUP] retry=3 remaining_rm=2 foreign=2");

  // Only a pid-0 holder left: nothing foreign to name.
  log.clear();
  // pop_back removes the backup holder, which was pushed last. backup.exe keeps running but no
  // longer holds a lock, and with only pid 0 left the generic text is returned.
  os.holders.pop_back();
  result = stop_running_product();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().top_text(), "eski surecler kapanmadi");
}

// A product image outside the installed folders is left alone even while it holds the
// single-instance mutex, so the sequence fails on the mutex and not on a lock.
TEST_F(StopSequenceTest, ProductCopyOutsideTheFoldersHoldingTheMutexIsNeverKilled) {
  auto& copy = os.add(50, "Korvanta.exe", "C:\\Users\\demo\\Korvanta.exe");
  copy.holds_mutex = true;
  copy.rid = 0x2000;

  const Status result = stop_running_product();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().top_text(), "eski surecler kapanmadi");
  EXPECT_EQ(os.trace_matching("kill"), Lines{});
  EXPECT_TRUE(os.alive(50));
  EXPECT_EQ(lines_starting("[SETUP] retry="), (Lines{
      "[SETUP] retry=1 remaining_rm=0 foreign=0",
      "[SETUP] retry=2 remaining_rm=0 foreign=0",
      "[SETUP] retry=3 remaining_rm=0 foreign=0",
  }));
  // Four STILL_HELD results: one per pass and one from the final test.
  EXPECT_EQ(count_lines("[SETUP] single_instance_mutex=STILL_HELD"), 4u);
  // Each 1500 ms probing run makes 16 probes with 15 sleeps of 100 ms in between, so four runs
  // make 64 probes.
  EXPECT_EQ(os.mutex_probes, 4 * 16);
  // Three passes of 1500 ms probing and a 400 ms pause, and the final test's probing.
  Ms expected{2000};
  // Builds 1 + 4 × 15 + 3 = 64 expected sleeps. There is no 400 ms pause after the fourth run,
  // which is the final test.
  for (int pass = 0; pass < 4; ++pass) {
    for (int i = 0; i < 15; ++i) expected.push_back(100);
    if (pass < 3) expected.push_back(400);
  }
  EXPECT_EQ(sleeps_ms(), expected);
  const auto abort_at = std::find(lines().begin(), lines().end(), "[SETUP PROCESS] snapshot=abort");
  ASSERT_NE(abort_at, lines().end());
  // The abort snapshot reports the copy's session, its integrity (Medium, from the 0x2000 rid set
  // above) and its full path.
  EXPECT_EQ(*(abort_at + 1), "[SETUP PROCESS] name=Korvanta.exe pid=50 session_id=1 "
                             "elevated/system=Medium path=C:\\Users\\demo\\Korvanta.exe");
  EXPECT_EQ(*(abort_at + 2), "[SETUP CLOSE FAILURE] remaining_processes:");
  EXPECT_EQ(count_lines("INSTALL SHUTDOWN SUMMARY"), 1u);
  EXPECT_EQ(lines().back(), "replace_started=NO");
}

TEST_F(StopSequenceTest, UnkillableProductProcessIsListedInTheCloseFailureBlock) {
  os.files_installed = true;  // its running image keeps the installed agent locked
  os.add(60, "KorvantaAgent.exe", AGENT).unkillable = true;
  const Status result = stop_running_product();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().top_text(), "eski surecler kapanmadi");
  const auto block = std::find(lines().begin(), lines().end(),
                               "[SETUP CLOSE FAILURE] remaining_processes:");
  ASSERT_NE(block, lines().end());
  // Entries in the close-failure block are indented by two spaces under the header.
  EXPECT_EQ(*(block + 1), "  name=KorvantaAgent.exe pid=60 path=" + AGENT);
  // One path-match attempt per pass; the process survives all three.
  EXPECT_EQ(lines_starting("[SETUP] pid=60 shutdown_method=path-match").size(), 3u);
  EXPECT_EQ(lines().back(), "replace_started=NO");
}

TEST_F(StopSequenceTest, HolderGoneByTheFinalTestSucceedsWithOneSummary) {
  os.files_installed = true;
  // Exits just as the third pass's pause ends: 2000 ms grace, then three passes of a failed
  // lock wait (10100 ms in the fake) and a 400 ms pause.
  os.add(4242, "backup.exe", "C:\\Backup\\backup.exe").exits_at =
      clock.now() + Millis(2000 + 3 * (10'100 + 400));
  // 2000 + 3 × (10,100 + 400) = 33,500 ms, so the holder is gone by the final test that follows
  // the third pause.
  os.holders.push_back({{.app_name = "Backup Agent", .pid = 4242}, AGENT});
  ASSERT_TRUE(stop_running_product().has_value());
  EXPECT_EQ(lines_starting("[SETUP] retry=").size(), 3u);
  EXPECT_EQ(count_lines("INSTALL SHUTDOWN SUMMARY"), 1u);
  // after=0 shows that the final listing no longer finds the holder that had left.
  EXPECT_EQ(summary()[7], "restart_manager_before=1 restart_manager_after=0");
  EXPECT_EQ(lines().back(), "replace_started=YES");
}

}  // namespace
}  // namespace korvanta::setup::testing
