// The expected-shutdown marker: before one of the product's programs stops another, it leaves
// "expected-shutdown.json" naming the process and why, so the stopped program (or whoever
// inspects it later) can tell a requested stop from a crash. The installer only writes it.
//
// The file is one compact JSON object {"pid":N,"generation":N,"reason":"NAME"} with no blank
// or line end, written to two places: "logs" beside the running executable and the machine-wide
// %PROGRAMDATA%\Korvanta\logs. Writing never fails towards the caller: a copy that cannot be
// written is simply missing, and the shutdown goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"

namespace korvanta {

// Values 0..6 are stops that were asked for; 7..17 are abnormal ends, never written as a marker.
// The numeric values and names are shared with the product's programs: append only.
enum class ShutdownReason : std::uint32_t {
  USER_EXIT = 0,
  TRAY_EXIT = 1,
  INSTALLER_SHUTDOWN = 2,
  UPDATE_SHUTDOWN = 3,
  WINDOWS_SHUTDOWN = 4,
  SINGLE_INSTANCE_HANDOFF = 5,
  CONTROLLED_RELAUNCH = 6,
  RUNTIME_PANIC = 7,
  NATIVE_EXCEPTION = 8,
  FATAL_RUNTIME_ERROR = 9,
  RENDER_FAILURE = 10,
  GRAPHICS_BACKEND_FAILURE = 11,
  OUT_OF_MEMORY = 12,
  STACK_OVERFLOW = 13,
  UNEXPECTED_PROCESS_EXIT = 14,
  EXTERNAL_TERMINATION = 15,
  UNKNOWN_ABRUPT_TERMINATION = 16,
  UNKNOWN = 17,
};

inline constexpr std::uint32_t SHUTDOWN_REASON_COUNT = 18;
inline constexpr std::string_view EXPECTED_SHUTDOWN_FILE_NAME = "expected-shutdown.json";
// Used for the machine-wide copy when PROGRAMDATA is not set.
inline constexpr std::string_view DEFAULT_SHARED_LOGS_DIR = "C:\\ProgramData\\Korvanta\\logs";

// The reason's upper-case name ("INSTALLER_SHUTDOWN"); "UNKNOWN" for a value outside the table.
std::string_view shutdown_reason_name(ShutdownReason reason);
// True for the reasons 0..6, the only ones a marker is written for.
bool is_expected_shutdown(ShutdownReason reason);

struct ExpectedShutdown {
  std::uint32_t pid = 0;
  std::uint64_t generation = 0;
  std::string reason;  // the reason's name
};

// {"pid":N,"generation":N,"reason":"..."}: compact, keys in this order, no line end.
std::string expected_shutdown_json(const ExpectedShutdown& record);

// "logs" in the folder of the running executable; "logs" in config_dir() when the executable's
// path is unknown or has no folder. Not created here.
std::string logs_dir();
// %PROGRAMDATA%\Korvanta\logs, or DEFAULT_SHARED_LOGS_DIR when PROGRAMDATA is not set.
std::string shared_logs_dir();

// Creates the file's folder and any missing parents, removes an old marker and writes the
// record's compact JSON as a new file. Every step goes by handle (core/safe_file.h): the
// folders on the way and the marker's name must not be links, or nothing is written and the
// failure is the refusal. No temporary file, no retry.
Status write_marker_file(std::string_view path, const ExpectedShutdown& record);
// write_marker_file, answering only whether the file was written.
bool write_json_file(std::string_view path, const ExpectedShutdown& record);

// A marker location left alone because a link was on the way: the path and the refusal's reason.
struct MarkerRefusal {
  std::string path;
  std::string reason;
};

// Writes the marker for an expected reason to logs_dir() and then shared_logs_dir(); does
// nothing for an abnormal reason. Never fails towards the caller; the locations refused for a
// link come back so the caller can log them.
std::vector<MarkerRefusal> write_expected_shutdown(std::uint32_t pid, std::uint64_t generation,
                                                   ShutdownReason reason);

}  // namespace korvanta
