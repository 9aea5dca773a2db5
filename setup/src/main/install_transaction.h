// The one operation that installs the product: first install, upgrade and reinstall follow the
// same road. It stops the running product, stages and swaps the three programs in (or leaves
// the swap to the next system start when a file stays locked), has the service registered and
// waits for an agent, writes the shell and system entries and proposes the device identity.
// Nothing is rolled back: a failed run leaves what it did, and the next run repairs it.
// Progress is reported at eight fixed points; a "stop" answer ends the run with "iptal", a
// failure that is a cancellation (Failure::is_cancellation) so callers need not read its text.
#pragma once

#include <string_view>

#include "core/failure.h"
#include "lib/install_progress.h"  // ProgressReporter, FilesReady

namespace korvanta::setup {

class InstallSystem;

// Failure texts of the road itself (the called operations bring their own).
inline constexpr std::string_view CANCELLED = "iptal";
inline constexpr std::string_view REBOOT_NEEDED = "reboot-gerekli";
inline constexpr std::string_view VERSION_NOT_VERIFIED = "surum dogrulanamadi";
inline constexpr std::string_view SERVICE_NOT_STARTED = "sistem hizmeti baslamadi";
inline constexpr std::string_view AGENT_NOT_READY = "agent hazir olmadi";

// How long the road waits for an agent and for the single-instance mutex.
inline constexpr int AGENT_WAIT_MS = 10'000;
inline constexpr int SINGLE_INSTANCE_WAIT_MS = 4000;

Result<FilesReady> run_install_transaction(const ProgressReporter& report);
Result<FilesReady> run_install_transaction(const ProgressReporter& report, InstallSystem& system);

}  // namespace korvanta::setup
