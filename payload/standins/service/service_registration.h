// Registration of the Windows service "KorvantaService" by the service program itself, as the
// installer expects: "--install-elevated" creates the service (own process, automatic start,
// Local System) or updates an existing one to the given binary path, starts it and returns only
// once it runs; "--uninstall" stops and deletes it. Both waits are bounded.
#pragma once

#include <string>

#include "common/event_log.h"
#include "core/clock.h"
#include "core/failure.h"

namespace korvanta::standin {

inline constexpr wchar_t SERVICE_NAME[] = L"KorvantaService";
inline constexpr wchar_t SERVICE_DISPLAY_NAME[] = L"Korvanta Service";
inline constexpr Millis SERVICE_START_LIMIT{30'000};
inline constexpr Millis SERVICE_STOP_LIMIT{20'000};
inline constexpr Millis SERVICE_POLL_INTERVAL{100};

// Creates or updates the service with `binary_path` (quoted as the service's command line);
// with `start`, starts it and waits until it reports RUNNING (an already running service
// counts). Fails when the service cannot be registered, cannot be started, stops during its
// start or is not running within SERVICE_START_LIMIT.
Status install_service(const std::wstring& binary_path, bool start, const EventLog& log);

// Stops the service (bounded wait) and deletes it. A missing service is success; a service that
// does not stop in time is still marked for deletion (it goes once its process ends).
Status uninstall_service(const EventLog& log);

}  // namespace korvanta::standin
