// Bringing the installed service up: the installed programs are proved to be this release, and
// the installed service program registers and starts the service itself. The installer never
// creates, configures or starts the service through the service control manager; it only asks
// the program to, and afterwards checks the service's state and waits for an agent.
#pragma once

#include <string>
#include <string_view>

#include "core/failure.h"

namespace korvanta::setup {

inline constexpr std::string_view SERVICE_NOT_INSTALLED = "hizmet kurulamadı";

// Whether the file's version is the product version; logs
// "[SETUP] file={path} version={v} expected={product version}" either way.
bool verify_installed_version(const std::string& path);

// Runs the service program as `"{path}" --install-elevated --source {path}` without a window and
// waits for it without limit. Exit code 0 succeeds, any other fails with "hizmet kurulamadı";
// a program that cannot be started or waited for fails with the system's error.
Status register_service(const std::string& service_path);

}  // namespace korvanta::setup
