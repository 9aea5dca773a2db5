// Stopping the per-session agents and the desktop application, each politely first: the agents
// through their shutdown event, the desktop application through an expected-shutdown marker
// and its shutdown event. What does not end within its bound is killed and logged, and a few
// re-check passes catch programs that were restarted meanwhile. Whether anything survived is
// judged by the caller from fresh inventories; nothing here fails.
#pragma once

namespace korvanta::setup {

inline constexpr int AGENT_EXIT_WAIT_MS = 1500;
inline constexpr int AGENT_RECHECK_PASSES = 3;
inline constexpr int UI_GRACE_MS = 2000;
inline constexpr int UI_FORCE_WAIT_MS = 5000;
inline constexpr int UI_RECHECK_PASSES = 5;
inline constexpr int UI_RECHECK_PAUSE_MS = 200;
inline constexpr int UI_MUTEX_WAIT_MS = 4000;

// Agents: "[SETUP] agent_pids_before=[...]", the agent shutdown event, 1500 ms per agent,
// "TerminateProcess" for those that stay, up to 3 "agent-remaining" passes, and
// "[SETUP] remaining_agent_count=N".
void stop_agents();

// Desktop application: an expected-shutdown marker for every desktop application listed (all
// written before the event is set), the shutdown event, a 2000 ms grace period, "ui-force"
// for those that stay, up to 5 "ui-remaining" passes 200 ms apart, and
// "[SETUP] old_ui_count=N".
void stop_desktop_app();

// stop_desktop_app, then whether the single-instance mutex becomes free within 4000 ms.
bool stop_desktop_app_and_wait();

}  // namespace korvanta::setup
