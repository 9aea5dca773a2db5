// The embedded payload: present, in order, and logged with its real sizes.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "main/payload.h"
#include "lib/setup_log.h"

namespace korvanta::setup {
namespace {

TEST(Payload, EmbeddedProgramsAreWindowsExecutablesInOrderAppServiceAgent) {
  const auto entries = payload_entries();
  const char* names[] = {"Korvanta.exe", "KorvantaService.exe", "KorvantaAgent.exe"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].installed_name, names[i]);
    ASSERT_GT(entries[i].bytes.size(), 2u);
    EXPECT_EQ(entries[i].bytes[0], std::byte{'M'});
    EXPECT_EQ(entries[i].bytes[1], std::byte{'Z'});
  }
  EXPECT_TRUE(check_payloads().has_value());
  const auto logo = embedded_logo();
  ASSERT_GT(logo.size(), 4u);
  EXPECT_EQ(logo[0], std::byte{0xFF});
  EXPECT_EQ(logo[1], std::byte{0xD8});
}

TEST(Payload, FirstEmptyEntryFailsTheCheck) {
  static const std::byte some[] = {std::byte{'M'}, std::byte{'Z'}};
  const std::span<const std::byte> full(some), empty;
  struct Case {
    std::array<std::span<const std::byte>, 3> bytes;
    bool ok;
  } cases[] = {
      {{full, full, full}, true},
      {{empty, full, full}, false},
      {{full, empty, full}, false},
      {{full, full, empty}, false},
      {{empty, empty, empty}, false},
  };
  for (const auto& c : cases) {
    const std::array<PayloadEntry, 3> entries = {{{"app", "Korvanta.exe", c.bytes[0]},
                                                  {"service", "KorvantaService.exe", c.bytes[1]},
                                                  {"agent", "KorvantaAgent.exe", c.bytes[2]}}};
    const Status status = check_payloads(entries);
    EXPECT_EQ(status.has_value(), c.ok);
    if (!status) {
      EXPECT_EQ(status.error().full_text(), "gomulu payload bos");
    }
  }
}

TEST(Payload, LogLineCarriesVersionThriceAndSizesInOrder) {
  static const std::byte bytes[7] = {};
  const std::array<PayloadEntry, 3> entries = {{{"app", "Korvanta.exe", std::span(bytes, 7)},
                                                {"service", "KorvantaService.exe", std::span(bytes, 5)},
                                                {"agent", "KorvantaAgent.exe", std::span(bytes, 3)}}};
  ScopedLogCapture capture;
  log_payload_versions(entries);
  log_payload_versions();
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0],
            "[SETUP] app_payload_version=0.31.55 service_payload_version=0.31.55 "
            "agent_payload_version=0.31.55 app_bytes=7 service_bytes=5 agent_bytes=3");
  const auto real = payload_entries();
  EXPECT_EQ(capture.lines()[1],
            "[SETUP] app_payload_version=0.31.55 service_payload_version=0.31.55 "
            "agent_payload_version=0.31.55 app_bytes=" + std::to_string(real[0].bytes.size()) +
                " service_bytes=" + std::to_string(real[1].bytes.size()) +
                " agent_bytes=" + std::to_string(real[2].bytes.size()));
}

}  // namespace
}  // namespace korvanta::setup
