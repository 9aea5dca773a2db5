// The named kernel objects the product's programs share with the installer: the two shutdown
// events and the desktop application's single-instance mutex.
//
// Stale-signal rule: the installer signals a shutdown event by opening it, or, when it does not
// exist, by creating it signalled and closing it at once. An event that already exists and is
// signalled when a program starts therefore carries a request meant for an earlier generation
// (kept alive only because some other process still holds a handle). A program that finds its
// shutdown event signalled at start resets it and waits for a new request, so a freshly started
// agent or application is not taken down by an old one.
#pragma once

#include "core/failure.h"
#include "core/win_handle.h"

namespace korvanta::standin {

inline constexpr wchar_t APP_SHUTDOWN_EVENT[] = L"Local\\Korvanta.Shutdown";
inline constexpr wchar_t AGENT_SHUTDOWN_EVENT[] = L"Global\\Korvanta.AgentShutdown";
inline constexpr wchar_t SINGLE_INSTANCE_MUTEX[] = L"Local\\Korvanta.SingleInstance";
// Local System and interactive users get all access; Low integrity label, no write-up.
inline constexpr wchar_t PRODUCT_OBJECT_SDDL[] = L"D:(A;;GA;;;SY)(A;;GA;;;IU)S:(ML;;NW;;;LW)";

struct ShutdownEvent {
  UniqueHandle handle;   // SYNCHRONIZE | EVENT_MODIFY_STATE at least
  bool existed = false;  // opened rather than created
  bool was_stale = false;  // existed signalled and was reset (see the stale-signal rule)
};

// Opens the manual-reset event `name`, or creates it non-signalled under PRODUCT_OBJECT_SDDL,
// and applies the stale-signal rule.
Result<ShutdownEvent> open_shutdown_event(const wchar_t* name);

// Opens or creates a manual-reset event under PRODUCT_OBJECT_SDDL, signalled or not, without
// the stale-signal rule (test helper use).
Result<UniqueHandle> open_or_create_event(const wchar_t* name, bool signalled);

// Takes the single-instance mutex. An invalid handle means another process owns it. An
// abandoned mutex (its owner died) counts as taken over.
Result<UniqueHandle> take_single_instance_mutex();

}  // namespace korvanta::standin
