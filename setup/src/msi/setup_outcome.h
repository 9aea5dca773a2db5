// What the MSI's custom actions make of one run of KorvantaSetup.exe. The installer answers
// with exit code 0 or 2 only; a failed silent install that left the new programs to be swapped
// in at the next system start is told from any other failure by its own lines in setup.log.
// Windows Installer users expect 0 (done), 3010 (done once the machine restarts) and 1603
// (failed), so the run is mapped onto those.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/failure.h"

namespace korvanta::msi {

enum class SetupOutcome { Done, RebootRequired, Failed };

// The lines the reboot branch of a silent install writes: the swap was scheduled for the next
// system start, and the run ended with that failure.
inline constexpr std::string_view REBOOT_SCHEDULED_LINE = "[SETUP] reboot replace scheduled";
inline constexpr std::string_view REBOOT_FAILURE_LINE = "[SETUP] sessiz hata=reboot-gerekli";

// Exit code 0 is done. Exit code 2 with both reboot lines among the run's own log lines is a
// reboot; anything else (another exit code, no reboot lines, the program not run) failed.
SetupOutcome outcome_of(const Result<std::uint32_t>& exit_code, std::string_view run_log);

// The Windows Installer result of an outcome: ERROR_SUCCESS, ERROR_SUCCESS_REBOOT_REQUIRED or
// ERROR_INSTALL_FAILURE.
std::uint32_t installer_result(SetupOutcome outcome);

// How long a run of the installer may take before it is given up: its own waits are bounded
// (the stop sequence, the service registration, the agent), and a healthy upgrade takes well
// under a minute; a quarter of an hour leaves room for a slow, loaded machine.
inline constexpr std::chrono::milliseconds SETUP_RUN_LIMIT{15 * 60 * 1000};
inline constexpr std::chrono::milliseconds SETUP_RUN_POLL{200};

// Runs `program` with `args` (from the program's own folder) and waits for it at most `limit`,
// polling on the product's clock. A run past the limit is ended and fails with
// "KorvantaSetup.exe {limit} ms icinde bitmedi, sonlandirildi"; a program that cannot be started
// fails with the system's error.
Result<std::uint32_t> run_bounded(const std::string& program, const std::vector<std::string>& args,
                                  std::chrono::milliseconds limit);

// The size of setup.log now (0 when it is missing), and its bytes from `offset` on: the lines a
// run added. The log is read only when it is the file named (a link there is not followed:
// nothing is read).
std::uint64_t log_size(const std::string& log_path);
std::string log_since(const std::string& log_path, std::uint64_t offset);

}  // namespace korvanta::msi
