// The three product programs the installer carries in its own read-only image (and the
// product logo). The bytes are opaque: never parsed or modified here. Sizes follow whatever
// files the build embedded; all three share the product version constant.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/failure.h"

namespace korvanta::setup {

struct PayloadEntry {
  std::string_view role;            // "app", "service", "agent"
  std::string_view installed_name;  // file name in the install folder and in the staging folder
  std::span<const std::byte> bytes;
};

// The embedded programs in the order app, service, agent.
std::span<const PayloadEntry, 3> payload_entries();

// The embedded product logo (a baseline JPEG).
std::span<const std::byte> embedded_logo();

// Fails with "gomulu payload bos" at the first empty entry (order app, service, agent).
Status check_payloads(std::span<const PayloadEntry> entries = payload_entries());

// "[SETUP] app_payload_version=... service_payload_version=... agent_payload_version=...
//  app_bytes=... service_bytes=... agent_bytes=..." (one line).
void log_payload_versions(std::span<const PayloadEntry, 3> entries = payload_entries());

}  // namespace korvanta::setup
