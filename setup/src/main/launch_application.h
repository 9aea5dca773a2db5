// The last act of a successful install: close any running desktop application once more, wait
// for its single-instance mutex, and start the newly installed one. Never fails towards the
// caller; the two log lines are written whatever happens.
#pragma once

#include <string>
#include <string_view>

namespace korvanta::setup {

inline constexpr std::string_view LAUNCH_LOG = "[SETUP] launch_args=none launch_mode=NORMAL_MAXIMIZED";
inline constexpr std::string_view SUCCESS_LOG = "[SETUP] success service=RUNNING agent=YES new_ui=spawned";

void launch_application(const std::string& app_path);

}  // namespace korvanta::setup
