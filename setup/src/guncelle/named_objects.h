// The named kernel objects the installer shares with the product's running programs: two
// shutdown events the programs watch, and the desktop application's single-instance mutex.
// The names and the security descriptor are a contract with those programs. The installer only
// opens, creates, sets or probes the objects; it never keeps one open.
#pragma once

#include <string_view>

namespace korvanta::setup {

inline constexpr std::string_view APP_SHUTDOWN_EVENT = "Local\\Korvanta.Shutdown";
inline constexpr std::string_view AGENT_SHUTDOWN_EVENT = "Global\\Korvanta.AgentShutdown";
inline constexpr std::string_view SINGLE_INSTANCE_MUTEX = "Local\\Korvanta.SingleInstance";

// Full access for Local System and interactive users; Low mandatory label, no-write-up, so a
// program at any integrity level can open an event the installer created.
inline constexpr std::string_view PRODUCT_OBJECT_SDDL =
    "D:(A;;GA;;;SY)(A;;GA;;;IU)S:(ML;;NW;;;LW)";

// Mutex probe cadence.
inline constexpr int MUTEX_PROBE_INTERVAL_MS = 100;

// Sets the named event. An existing event is set and "[SETUP] event set {name}" is logged; a
// missing one is created signalled under PRODUCT_OBJECT_SDDL and closed at once, silently (a
// program starting right then still sees it set, and nothing is left open).
void signal_named_event(std::string_view name);

// Probes the single-instance mutex every 100 ms until it is free ("[SETUP]
// single_instance_mutex=FREE", true) or `timeout_ms` has passed ("...=STILL_HELD", false). A
// timeout of 0 probes exactly once. The probe creates and closes the mutex; it is never kept.
bool wait_single_instance_free(int timeout_ms);

}  // namespace korvanta::setup
