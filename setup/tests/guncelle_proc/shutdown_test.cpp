// Component shutdown in virtual time: the named-object calls, the process waits and forced
// terminations, the service's controlled stop with its 150 ms polls and 15 s / 8000 ms /
// 4000 ms bounds, and the agent and desktop application shutdowns with their re-check passes.
// Log lines are compared whole.
#include <gtest/gtest.h>

#include "guncelle/component_shutdown.h"
#include "guncelle/named_objects.h"
#include "guncelle/process_control.h"
#include "guncelle/service_control.h"
#include "proc_fixture.h"

namespace korvanta::setup::testing {
namespace {

using Lines = std::vector<std::string>;
using Ms = std::vector<long long>;

class ShutdownTest : public ProcFixture {};

// Only the app event exists, so it is set and logged. The agent event is created under the SDDL in
// the trace, and creation writes no log line.
TEST_F(ShutdownTest, SignalSetsAnExistingEventOrCreatesItSilentlyUnderTheProductSddl) {
  os.existing_events.insert("Local\\Korvanta.Shutdown");
  signal_named_event(APP_SHUTDOWN_EVENT);
  signal_named_event(AGENT_SHUTDOWN_EVENT);
  EXPECT_EQ(lines(), Lines{"[SETUP] event set Local\\Korvanta.Shutdown"});
  EXPECT_EQ(os.trace(), (Lines{"event-set Local\\Korvanta.Shutdown",
                               "event-create Global\\Korvanta.AgentShutdown "
                               "D:(A;;GA;;;SY)(A;;GA;;;IU)S:(ML;;NW;;;LW)"}));
}

// Probes run every 100 ms until the timeout, so probes = timeout / 100 + 1: 1500 gives 16 and 4000
// gives 41. A failed probe counts as held, so 300 gives 4. A holder exiting at 350 is held at 0,
// 100, 200 and 300 and free at 400, giving 5.
TEST_F(ShutdownTest, MutexProbeCadenceAndBounds) {
  struct Case {
    const char* what;
    int timeout_ms;
    bool held_forever;
    bool probe_fails;
    std::optional<long long> holder_exits_at;
    bool free;
    int probes;
  };
  const Case cases[] = {
      {"free at once", 1500, false, false, std::nullopt, true, 1},
      {"held for the whole 1500 ms", 1500, true, false, std::nullopt, false, 16},
      {"held, 4000 ms", 4000, true, false, std::nullopt, false, 41},
      {"timeout 0 probes once", 0, true, false, std::nullopt, false, 1},
      {"failed creation counts as not free", 300, false, true, std::nullopt, false, 4},
      {"holder exits at 350 ms", 1500, false, false, 350, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its own clock, machine and log inside the loop body, so probe counts,
    // sleeps and lines do not carry over from the fixture or from earlier cases.
    FakeClock fresh;
    ScopedClock use(fresh);
    FakeProcSystem machine(fresh);
    ScopedProcSystem use_machine(machine);
    ScopedLogCapture captured;
    machine.mutex_held_forever = c.held_forever;
    machine.mutex_probe_fails = c.probe_fails;
    if (c.holder_exits_at) {
      auto& app = machine.add(10, "Korvanta.exe", APP);
      app.holds_mutex = true;
      app.exits_at = fresh.now() + Millis(*c.holder_exits_at);
    }
    EXPECT_EQ(wait_single_instance_free(c.timeout_ms), c.free);
    EXPECT_EQ(machine.mutex_probes, c.probes);
    // There is no sleep after the final probe.
    EXPECT_EQ(fresh.sleeps().size(), static_cast<std::size_t>(c.probes - 1));
    for (Millis s : fresh.sleeps()) EXPECT_EQ(s, Millis(100));
    EXPECT_EQ(captured.lines(), Lines{c.free ? "[SETUP] single_instance_mutex=FREE"
                                             : "[SETUP] single_instance_mutex=STILL_HELD"});
  }
}

// Pid 0 is not even waited on (there is no trace entry for it). An unknown or unopenable pid
// counts as ended and returns at once.
TEST_F(ShutdownTest, ProcessWaitCountsPidZeroAndUnopenableProcessesAsEnded) {
  EXPECT_TRUE(wait_process_exit(0, 5000));
  EXPECT_TRUE(wait_process_exit(4242, 5000));  // no such process
  os.add(10, "Korvanta.exe", APP).cannot_open = true;
  EXPECT_TRUE(wait_process_exit(10, 5000));
  EXPECT_EQ(elapsed(), Millis(0));

  os.add(11, "Korvanta.exe", APP).exits_at = clock.now() + Millis(700);
  EXPECT_TRUE(wait_process_exit(11, 1500));
  // The wait returns at the exit (700 ms); a process that never exits costs the full 1500, giving
  // 2200 in all.
  EXPECT_EQ(elapsed(), Millis(700));
  os.add(12, "Korvanta.exe", APP);
  EXPECT_FALSE(wait_process_exit(12, 1500));
  EXPECT_EQ(elapsed(), Millis(2200));
  EXPECT_TRUE(clock.sleeps().empty());  // blocking waits, not sleeps
  EXPECT_EQ(os.trace(), (Lines{"wait 4242 5000", "wait 10 5000", "wait 11 1500",
                               "wait 12 1500"}));
}

// Each kill uses code 1 and is followed by a 5000 ms wait. Pid 10 dies at once, and pid 12 cannot
// be opened, so it counts as ended; only unkillable pid 11 costs time, giving 5000.
TEST_F(ShutdownTest, TerminationIsLoggedWithItsMethodAndOutcome) {
  os.add(10, "Korvanta.exe", APP);
  os.add(11, "Korvanta.exe", APP).unkillable = true;
  terminate_process(10, METHOD_PATH_MATCH);
  terminate_process(11, METHOD_UI_FORCE);
  terminate_process(12, METHOD_RESTART_MANAGER);  // already gone: still waited for and logged
  EXPECT_EQ(lines(), (Lines{
      "[SETUP] pid=10 shutdown_method=path-match",
      "[SETUP] pid=10 wait_result=true still_alive=false",
      "[SETUP] pid=11 shutdown_method=ui-force",
      "[SETUP] pid=11 wait_result=false still_alive=true",
      "[SETUP] pid=12 shutdown_method=restart-manager",
      "[SETUP] pid=12 wait_result=true still_alive=false",
  }));
  EXPECT_EQ(os.trace(), (Lines{"kill 10 code=1", "wait 10 5000", "kill 11 code=1",
                               "wait 11 5000", "kill 12 code=1", "wait 12 5000"}));
  EXPECT_EQ(elapsed(), Millis(5000));
}

// States 0 to 7 have names, and anything else is UNKNOWN.
TEST_F(ShutdownTest, ServiceStateNamesAndQueries) {
  const std::pair<std::uint32_t, const char*> names[] = {
      {0, "UNKNOWN"}, {1, "STOPPED"}, {2, "START_PENDING"}, {3, "STOP_PENDING"},
      {4, "RUNNING"}, {5, "CONTINUE_PENDING"}, {6, "PAUSE_PENDING"}, {7, "PAUSED"},
      {8, "UNKNOWN"}, {0xFFFFFFFF, "UNKNOWN"}};
  for (auto [state, name] : names) EXPECT_EQ(service_state_name(state), name);

  EXPECT_FALSE(query_service().found);
  EXPECT_FALSE(service_is_running());
  os.service.installed = true;
  os.service.pid = 30;
  const ServiceQuery running = query_service();
  EXPECT_TRUE(running.found);
  EXPECT_EQ(running.state, 4u);
  EXPECT_EQ(running.pid, 30u);
  EXPECT_TRUE(service_is_running());
  // The failed query still reports found, with state and pid 0, and is not running.
  os.service.queries_before_failure = 0;  // every later query fails
  const ServiceQuery failed = query_service();
  EXPECT_TRUE(failed.found);
  EXPECT_EQ(failed.state, 0u);
  EXPECT_EQ(failed.pid, 0u);
  EXPECT_FALSE(service_is_running());
  EXPECT_TRUE(lines().empty());
}

// Neither the missing service nor the one without config access logs anything; only the third call
// deletes the recovery actions and logs once.
TEST_F(ShutdownTest, RecoveryIsDeletedAndLoggedOnlyWhenTheServiceCanBeConfigured) {
  disable_service_recovery();  // not installed
  os.service.installed = true;
  os.service.deny_config = true;
  disable_service_recovery();
  EXPECT_TRUE(lines().empty());
  os.service.deny_config = false;
  disable_service_recovery();
  EXPECT_EQ(lines(), Lines{"[SETUP SERVICE] recovery disabled"});
  EXPECT_EQ(os.service.failure_actions_deleted, 1);
}

// A missing service and one without stop access both report pid 0, stopped and exited, with no log
// lines and no time spent.
TEST_F(ShutdownTest, ServiceNotInstalledOrNotStoppableCountsAsStoppedAndLogsNothing) {
  for (bool installed_but_denied : {false, true}) {
    os.service.installed = installed_but_denied;
    os.service.deny_stop = installed_but_denied;
    const ServiceStopResult r = stop_service();
    EXPECT_EQ(r.pid, 0u);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.process_exited);
  }
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(elapsed(), Millis(0));
}

// The service stops after 450 ms: polls at 0, 150 and 300 are pending and the poll at 450 sees
// STOPPED, with three sleeps between them. Its process exit is scheduled for 450 + 0, so
// process_exited holds.
TEST_F(ShutdownTest, ServiceThatStopsPolitelyIsPolledEvery150ms) {
  os.add(30, "KorvantaService.exe", SERVICE);
  os.service = {.installed = true, .pid = 30, .stops_after = Millis(450),
                .process_lingers = Millis(0)};
  const ServiceStopResult r = stop_service();
  EXPECT_EQ(lines(), (Lines{
      "[SETUP SERVICE] stop_requested",
      "[SETUP SERVICE] state=STOP_PENDING pid=30",
      "[SETUP SERVICE] state=STOP_PENDING pid=30",
      "[SETUP SERVICE] state=STOP_PENDING pid=30",
      "[SETUP SERVICE] state=STOPPED pid=0",
  }));
  EXPECT_EQ(sleeps_ms(), (Ms{150, 150, 150}));
  EXPECT_EQ(r.pid, 0u);
  EXPECT_TRUE(r.stopped);
  EXPECT_TRUE(r.process_exited);
  EXPECT_EQ(os.service.stop_requests, 1);
}

TEST_F(ShutdownTest, ServiceThatNeverStopsIsGiven15sThen8000msThenKilledAnd4000ms) {
  os.add(30, "KorvantaService.exe", SERVICE).unkillable = true;
  os.service = {.installed = true, .pid = 30};
  const ServiceStopResult r = stop_service();

  // Polls at 0, 150, ..., 15000 and 15150: the loop leaves once more than 15 s have passed.
  ASSERT_EQ(lines().size(), 1u + 102u + 2u);
  EXPECT_EQ(lines()[0], "[SETUP SERVICE] stop_requested");
  for (std::size_t i = 1; i <= 102; ++i) {
    EXPECT_EQ(lines()[i], "[SETUP SERVICE] state=STOP_PENDING pid=30");
  }
  EXPECT_EQ(lines()[103], "[SETUP] pid=30 shutdown_method=service-pid");
  EXPECT_EQ(lines()[104], "[SETUP] pid=30 wait_result=false still_alive=true");
  // 102 polls need 101 sleeps between them.
  EXPECT_EQ(clock.sleeps().size(), 101u);
  for (Millis s : clock.sleeps()) EXPECT_EQ(s, Millis(150));
  // The handles are closed before the process waits.
  EXPECT_EQ(os.trace(), (Lines{"service-stop", "service-close", "wait 30 8000", "kill 30 code=1",
                               "wait 30 5000", "wait 30 4000"}));
  // 15150 ms of polling, the 8000 ms wait, the kill's 5000 ms wait and a final 4000 ms wait.
  EXPECT_EQ(elapsed(), Millis(15'150 + 8000 + 5000 + 4000));
  EXPECT_EQ(r.pid, 30u);
  EXPECT_FALSE(r.stopped);
  EXPECT_FALSE(r.process_exited);
}

// The loop still runs out, so stopped is false, but the kill succeeds, so the final wait sees the
// process gone.
TEST_F(ShutdownTest, ServiceKilledAfterTheLoopReportsItsProcessExited) {
  os.add(30, "KorvantaService.exe", SERVICE);
  os.service = {.installed = true, .pid = 30};
  const ServiceStopResult r = stop_service();
  EXPECT_FALSE(r.stopped);
  EXPECT_TRUE(r.process_exited);
  EXPECT_EQ(lines().back(), "[SETUP] pid=30 wait_result=true still_alive=false");
}

// Two successful queries show STOP_PENDING; the third fails, is logged as UNKNOWN pid 0 and is
// taken as stopped.
TEST_F(ShutdownTest, FailedStatusQueryEndsTheLoopAndCountsAsStopped) {
  os.add(30, "KorvantaService.exe", SERVICE);
  os.service = {.installed = true, .pid = 30, .queries_before_failure = 2};
  const ServiceStopResult r = stop_service();
  EXPECT_EQ(lines(), (Lines{
      "[SETUP SERVICE] stop_requested",
      "[SETUP SERVICE] state=STOP_PENDING pid=30",
      "[SETUP SERVICE] state=STOP_PENDING pid=30",
      "[SETUP SERVICE] state=UNKNOWN pid=0",
  }));
  EXPECT_EQ(r.pid, 0u);
  EXPECT_TRUE(r.stopped);
  EXPECT_TRUE(r.process_exited);
}

// Pid 30 exits 300 ms after the created event, within the 1500 ms wait. Pid 31 ignores it, costs
// the full wait and is terminated, so 1800 ms pass. Pid 32 is outside the product folders and
// untouched.
TEST_F(ShutdownTest, AgentsExitingOnTheirEventAreNotKilledAndStayersAre) {
  auto& polite = os.add(30, "KorvantaAgent.exe", AGENT);
  polite.exit_on_event = AGENT_SHUTDOWN_EVENT;
  polite.exit_delay = Millis(300);
  os.add(31, "KorvantaAgent.exe", AGENT);
  os.add(32, "KorvantaAgent.exe", "C:\\Elsewhere\\KorvantaAgent.exe");  // not the product's
  stop_agents();
  EXPECT_EQ(lines(), (Lines{
      "[SETUP] agent_pids_before=[30, 31]",
      "[SETUP] pid=30 shutdown_method=AgentShutdown",
      "[SETUP] pid=30 wait_result=true still_alive=false",
      "[SETUP] pid=31 shutdown_method=AgentShutdown",
      "[SETUP] pid=31 wait_result=false still_alive=true",
      "[SETUP] pid=31 shutdown_method=TerminateProcess",
      "[SETUP] pid=31 wait_result=true still_alive=false",
      "[SETUP] remaining_agent_count=0",
  }));
  EXPECT_EQ(os.trace()[0], "event-create Global\\Korvanta.AgentShutdown "
                           "D:(A;;GA;;;SY)(A;;GA;;;IU)S:(ML;;NW;;;LW)");
  EXPECT_TRUE(os.alive(32));
  EXPECT_EQ(elapsed(), Millis(300 + 1500));
}

// With a zero respawn delay, each kill brings a new pid at once. After the first kill, three
// re-check passes kill 9000, 9001 and 9002, leaving 9003 alive, so one remains, with no pauses
// between passes.
TEST_F(ShutdownTest, RespawningAgentsGetThreeRecheckPassesWithoutPauses) {
  os.existing_events.insert(std::string(AGENT_SHUTDOWN_EVENT));
  os.add(30, "KorvantaAgent.exe", AGENT).respawns = 10;
  stop_agents();
  EXPECT_EQ(lines(), (Lines{
      "[SETUP] agent_pids_before=[30]",
      "[SETUP] event set Global\\Korvanta.AgentShutdown",
      "[SETUP] pid=30 shutdown_method=AgentShutdown",
      "[SETUP] pid=30 wait_result=false still_alive=true",
      "[SETUP] pid=30 shutdown_method=TerminateProcess",
      "[SETUP] pid=30 wait_result=true still_alive=false",
      "[SETUP] pid=9000 shutdown_method=agent-remaining",
      "[SETUP] pid=9000 wait_result=true still_alive=false",
      "[SETUP] pid=9001 shutdown_method=agent-remaining",
      "[SETUP] pid=9001 wait_result=true still_alive=false",
      "[SETUP] pid=9002 shutdown_method=agent-remaining",
      "[SETUP] pid=9002 wait_result=true still_alive=false",
      "[SETUP] remaining_agent_count=1",
  }));
  EXPECT_TRUE(clock.sleeps().empty());
}

// With nothing running, the event is still created and the full 2000 ms grace is still slept.
TEST_F(ShutdownTest, DesktopAppWithNothingRunningStillSignalsAndWaitsTheGracePeriod) {
  stop_desktop_app();
  EXPECT_EQ(lines(), (Lines{
      "[SETUP] ui_pids_before=[]",
      "[SETUP] ui shutdown wait_ms=2000",
      "[SETUP] ui_pids_after_event=[]",
      "[SETUP] old_ui_count=0",
  }));
  EXPECT_EQ(os.trace(), Lines{"event-create Local\\Korvanta.Shutdown "
                              "D:(A;;GA;;;SY)(A;;GA;;;IU)S:(ML;;NW;;;LW)"});
  EXPECT_EQ(sleeps_ms(), Ms{2000});
}

// A marker is written for each UI pid before the event is set. Pid 10 exits at 500 ms, but the
// grace period is not cut short. Pid 11 has an unreadable path yet is still a UI process: it is
// forced and waited on twice, hence the two wait lines and the two trace waits.
TEST_F(ShutdownTest, DesktopAppsGetMarkersBeforeTheEventAndStayersAreForcedWithTwoWaitLines) {
  os.existing_events.insert(std::string(APP_SHUTDOWN_EVENT));
  auto& polite = os.add(10, "Korvanta.exe", APP);
  polite.exit_on_event = APP_SHUTDOWN_EVENT;
  polite.exit_delay = Millis(500);
  os.add(11, "zorv-remote.exe", "");  // unreadable path, ignores the event
  stop_desktop_app();
  EXPECT_EQ(lines(), (Lines{
      "[SETUP] event set Local\\Korvanta.Shutdown",
      "[SETUP] ui_pids_before=[10, 11]",
      "[SETUP] ui shutdown wait_ms=2000",
      "[SETUP] ui_pids_after_event=[11]",
      "[SETUP] pid=11 shutdown_method=TerminateProcess path=",
      "[SETUP] pid=11 shutdown_method=ui-force",
      "[SETUP] pid=11 wait_result=true still_alive=false",
      "[SETUP] pid=11 wait_result=true still_alive=false",
      "[SETUP] old_ui_count=0",
  }));
  EXPECT_EQ(os.trace(), (Lines{"marker 10", "marker 11", "event-set Local\\Korvanta.Shutdown",
                               "kill 11 code=1", "wait 11 5000", "wait 11 5000"}));
  EXPECT_EQ(sleeps_ms(), Ms{2000});
}

// Unkillable: the 2000 ms grace, two 5000 ms waits, then five passes each costing a 200 ms pause
// and a 5000 ms wait, 38000 ms in all.
TEST_F(ShutdownTest, UnkillableDesktopAppGetsFiveRecheckPasses200msApart) {
  os.add(10, "Korvanta.exe", APP).unkillable = true;
  stop_desktop_app();
  Lines expected = {
      "[SETUP] ui_pids_before=[10]",
      "[SETUP] ui shutdown wait_ms=2000",
      "[SETUP] ui_pids_after_event=[10]",
      "[SETUP] pid=10 shutdown_method=TerminateProcess path=" + APP,
      "[SETUP] pid=10 shutdown_method=ui-force",
      "[SETUP] pid=10 wait_result=false still_alive=true",
      "[SETUP] pid=10 wait_result=false still_alive=true",
  };
  for (int pass = 0; pass < 5; ++pass) {
    expected.push_back("[SETUP] pid=10 shutdown_method=ui-remaining");
    expected.push_back("[SETUP] pid=10 wait_result=false still_alive=true");
  }
  expected.push_back("[SETUP] old_ui_count=1");
  EXPECT_EQ(lines(), expected);
  EXPECT_EQ(sleeps_ms(), (Ms{2000, 200, 200, 200, 200, 200}));
  EXPECT_EQ(elapsed(), Millis(2000 + 5000 + 5000 + 5 * (5000 + 200)));
}

// First run: the app exits 100 ms after the event, freeing the mutex. Second run: nothing is left
// running and the mutex is held forever, so the 2000 ms grace plus the 4000 ms mutex bound pass.
TEST_F(ShutdownTest, StopAndWaitReportsWhetherTheMutexWasFreedWithin4000ms) {
  auto& app = os.add(10, "Korvanta.exe", APP);
  app.holds_mutex = true;
  app.exit_on_event = APP_SHUTDOWN_EVENT;
  app.exit_delay = Millis(100);
  EXPECT_TRUE(stop_desktop_app_and_wait());
  EXPECT_EQ(lines().back(), "[SETUP] single_instance_mutex=FREE");

  log.clear();
  os.mutex_held_forever = true;
  const Millis before = clock.now();
  EXPECT_FALSE(stop_desktop_app_and_wait());
  EXPECT_EQ(lines().back(), "[SETUP] single_instance_mutex=STILL_HELD");
  EXPECT_EQ(clock.now() - before, Millis(2000 + 4000));
}

}  // namespace
}  // namespace korvanta::setup::testing
