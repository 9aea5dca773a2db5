// Bringing the installed service up: the installed programs are proved to be this release, and
// the installed service program registers and starts the service itself. The installer never
// creates, configures or starts the service through the service control manager; it only asks
// the program to, and afterwards checks the service's state and waits for an agent. The
// uninstall asks the same program to remove the registration.
//
// Both runs of the service program are waited for within a limit, so a program that hangs
// cannot keep a silent deployment running for ever with nothing in the log:
// - registration, 120 s: a healthy run creates or updates the service, starts it and waits for
//   it to report RUNNING. The service control manager itself gives a starting service 30 s
//   before it gives up on it, so even a slow start on a loaded machine ends well within 30 s
//   plus the program's own start (about 1 s measured here under Wine with two other installs
//   running); four times the manager's own limit leaves room for a machine far slower than that
//   without letting a hang go unnoticed.
// - unregistration, 60 s: the service was stopped just before (the uninstall's stop sequence),
//   so the program only has to delete a stopped service's registration; 60 s is three times the
//   20 s the manager grants a service to stop, should it still be stopping.
// A run that reaches its limit is ended by force and logged.
#pragma once

#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/failure.h"

namespace korvanta::setup {

inline constexpr std::string_view SERVICE_NOT_INSTALLED = "hizmet kurulamadı";
inline constexpr Millis SERVICE_REGISTRATION_LIMIT{120'000};
inline constexpr Millis SERVICE_UNREGISTRATION_LIMIT{60'000};

// Whether the file's version is the product version; logs
// "[SETUP] file={path} version={v} expected={product version}" either way.
bool verify_installed_version(const std::string& path);

// Runs the service program as `"{path}" --install-elevated --source {path}` without a window,
// in the install folder, and waits for it up to SERVICE_REGISTRATION_LIMIT. Exit code 0
// succeeds, any other fails with "hizmet kurulamadı"; a program still running at the limit is
// ended, logged with "[SETUP SERVICE] registration timeout limit_ms={} pid={} still_alive={}",
// and fails with "hizmet kurulamadı" too. A program that cannot be started fails with the
// system's error.
Status register_service(const std::string& service_path);

// Runs the service program as `"{path}" --uninstall` in the install folder and waits for it up
// to SERVICE_UNREGISTRATION_LIMIT; a program still running then is ended and logged with
// "[SETUP SERVICE] unregistration timeout limit_ms={} pid={} still_alive={}". Its exit code is
// not examined (the uninstall goes on whatever it says).
void unregister_service(const std::string& service_path);

}  // namespace korvanta::setup
