#include "main/payload.h"

#include <string>

#include "lib/install_layout.h"
#include "lib/setup_log.h"

// Defined by the assembler file the build generates (.incbin of each embedded file).
extern "C" {
extern const std::byte korvanta_payload_app[], korvanta_payload_app_end[];
extern const std::byte korvanta_payload_service[], korvanta_payload_service_end[];
extern const std::byte korvanta_payload_agent[], korvanta_payload_agent_end[];
extern const std::byte korvanta_payload_logo[], korvanta_payload_logo_end[];
}

namespace korvanta::setup {

namespace {

std::span<const std::byte> blob(const std::byte* begin, const std::byte* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

const std::array<PayloadEntry, 3> PAYLOAD_ENTRIES = {{
    {"app", APP_EXE_NAME, blob(korvanta_payload_app, korvanta_payload_app_end)},
    {"service", SERVICE_EXE_NAME, blob(korvanta_payload_service, korvanta_payload_service_end)},
    {"agent", AGENT_EXE_NAME, blob(korvanta_payload_agent, korvanta_payload_agent_end)},
}};

}  // namespace

std::span<const PayloadEntry, 3> payload_entries() { return PAYLOAD_ENTRIES; }

std::span<const std::byte> embedded_logo() {
  return blob(korvanta_payload_logo, korvanta_payload_logo_end);
}

Status check_payloads(std::span<const PayloadEntry> entries) {
  for (const PayloadEntry& entry : entries) {
    if (entry.bytes.empty()) return fail("gomulu payload bos");
  }
  return {};
}

void log_payload_versions(std::span<const PayloadEntry, 3> entries) {
  const std::string version(PRODUCT_VERSION);
  setup_log("[SETUP] app_payload_version=" + version + " service_payload_version=" + version +
            " agent_payload_version=" + version +
            " app_bytes=" + std::to_string(entries[0].bytes.size()) +
            " service_bytes=" + std::to_string(entries[1].bytes.size()) +
            " agent_bytes=" + std::to_string(entries[2].bytes.size()));
}

}  // namespace korvanta::setup
