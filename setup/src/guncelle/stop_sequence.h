// Taking the whole running product down before its files are replaced or removed: service,
// agents, desktop application in that order, then up to three escalation passes against
// whatever still holds the installed programs, each ending in a test that the programs are
// free. The one record of what was found and done is the "INSTALL SHUTDOWN SUMMARY" block,
// written exactly once per call, right before it returns. Installed files are never touched.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "guncelle/lock_holders.h"

namespace korvanta::setup {

// The installed programs watched throughout, in this order.
extern const std::array<std::string, 3> INSTALLED_PROGRAMS;
std::vector<std::string> installed_programs();

inline constexpr int ESCALATION_PASSES = 3;
inline constexpr int ESCALATION_PAUSE_MS = 400;
inline constexpr int PASS_MUTEX_WAIT_MS = 1500;

// Error texts; the install transaction matches them by substring.
inline constexpr std::string_view OLD_PROCESSES_REMAIN = "eski surecler kapanmadi";
inline constexpr std::string_view FOREIGN_LOCK_PREFIX = "Korvanta disi kilit: ";

// What the summary block reports, gathered along the way.
struct ShutdownSummary {
  bool service_found = false;
  std::uint32_t service_initial_state = 0;  // meaningful only when service_found
  std::uint32_t service_initial_pid = 0;
  bool service_stopped = false;
  std::vector<std::uint32_t> agent_pids_before;
  std::vector<std::uint32_t> ui_pids_before;
  std::vector<LockHolder> holders_before;
  std::vector<LockHolder> holders_now;
  bool replace_started = false;
};

// Stops the running product and proves that the installed programs are free. Fails with
// "eski surecler kapanmadi" when product processes remain and nothing foreign holds the
// programs, or with "Korvanta disi kilit: pid:name, ..." naming the foreign holders.
Status stop_running_product();

// Writes the summary block; lines 5, 7 and 10-12 are measured now.
void write_shutdown_summary(const ShutdownSummary& summary);

}  // namespace korvanta::setup
