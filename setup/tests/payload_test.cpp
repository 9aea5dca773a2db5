// The embedded payload: present, in order, decoded to the programs' own bytes, logged with
// their own sizes; damage to the installer's bytes found before anything is written and named
// by program, and damage that gets past that check still stopped while staging.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

#include "crypto/digest.h"
#include "lib/setup_log.h"
#include "lock_temp_folder.h"
#include "main/payload.h"

namespace korvanta::setup {
namespace {

using testing::TempFolder;

std::vector<std::uint8_t> packed_copy() {
  const auto packed = packed_payload();
  return {packed.begin(), packed.end()};
}

// Reads a staged program whole through its reader, as staging does, in 64 KiB pieces.
Result<std::vector<std::uint8_t>> read_program(const StagedProgram& program) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(program.size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t want = std::min<std::size_t>(bytes.size() - done, 64 * 1024);
    Result<std::size_t> got = program.read(std::span(bytes.data() + done, want));
    if (!got) return fail(got.error());
    if (*got == 0) return fail("short");
    done += *got;
  }
  return bytes;
}

TEST(Payload, EmbeddedProgramsDecodeToTheirOwnBytesInOrderAppServiceAgent) {
  const auto entries = payload_entries();
  const char* names[] = {"Korvanta.exe", "KorvantaService.exe", "KorvantaAgent.exe"};
  ASSERT_TRUE(check_payloads().has_value());
  // In order, then out of order (the stream starts again and skips to the program asked for).
  for (const std::array<std::size_t, 3>& order : {std::array<std::size_t, 3>{0, 1, 2},
                                                  std::array<std::size_t, 3>{2, 0, 0}}) {
    PayloadUnpacker unpacker;
    for (std::size_t i : order) {
      EXPECT_EQ(entries[i].installed_name, names[i]);
      const StagedProgram program = unpacker.program(i);
      EXPECT_EQ(program.name, names[i]);
      EXPECT_EQ(program.size, entries[i].size);
      Result<std::vector<std::uint8_t>> bytes = read_program(program);
      ASSERT_TRUE(bytes) << bytes.error().full_text();
      ASSERT_GT(bytes->size(), 2u);
      EXPECT_EQ((*bytes)[0], 'M');
      EXPECT_EQ((*bytes)[1], 'Z');
      EXPECT_EQ(sha256(*bytes), entries[i].sha256) << names[i];
    }
  }
  // The stretches cover the stream, front to back, without a gap.
  EXPECT_EQ(entries[0].packed_begin, 0u);
  EXPECT_EQ(entries[0].packed_end, entries[1].packed_begin);
  EXPECT_EQ(entries[1].packed_end, entries[2].packed_begin);
  EXPECT_EQ(entries[2].packed_end, packed_payload().size());
  const auto logo = embedded_logo();
  ASSERT_GT(logo.size(), 4u);
  EXPECT_EQ(logo[0], std::byte{0xFF});
  EXPECT_EQ(logo[1], std::byte{0xD8});
}

std::array<PayloadEntry, 3> entries_of_sizes(std::uint64_t app, std::uint64_t service,
                                             std::uint64_t agent) {
  std::array<PayloadEntry, 3> entries;
  std::copy(payload_entries().begin(), payload_entries().end(), entries.begin());
  entries[0].size = app;
  entries[1].size = service;
  entries[2].size = agent;
  return entries;
}

TEST(Payload, FirstEmptyEntryFailsTheCheck) {
  struct Case {
    std::array<std::uint64_t, 3> sizes;
    bool ok;
  } cases[] = {
      {{2, 2, 2}, true},
      {{0, 2, 2}, false},
      {{2, 0, 2}, false},
      {{2, 2, 0}, false},
      {{0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    const auto entries = entries_of_sizes(c.sizes[0], c.sizes[1], c.sizes[2]);
    const Status status = check_payloads(entries);
    EXPECT_EQ(status.has_value(), c.ok);
    if (!status) {
      EXPECT_EQ(status.error().full_text(), "gomulu payload bos");
    }
  }
  // Emptiness is reported before damage: an empty entry in a damaged payload.
  std::vector<std::uint8_t> damaged = packed_copy();
  damaged[damaged.size() / 2] ^= 0x01;
  const Status empty_first = check_payloads(entries_of_sizes(2, 0, 2), damaged);
  ASSERT_FALSE(empty_first);
  EXPECT_EQ(empty_first.error().top_text(), "gomulu payload bos");
}

TEST(Payload, ChangedByteInAStretchFailsTheCheckNamingItsProgram) {
  const auto entries = payload_entries();
  struct Case {
    std::size_t offset;  // of the changed byte in the stream
    const char* program;
  } cases[] = {
      {0, "Korvanta.exe"},  // the stream's header belongs to the first stretch
      {static_cast<std::size_t>(entries[0].packed_end - 1), "Korvanta.exe"},
      {static_cast<std::size_t>(entries[1].packed_begin), "KorvantaService.exe"},
      {static_cast<std::size_t>((entries[1].packed_begin + entries[1].packed_end) / 2),
       "KorvantaService.exe"},
      {static_cast<std::size_t>((entries[2].packed_begin + entries[2].packed_end) / 2),
       "KorvantaAgent.exe"},
      {static_cast<std::size_t>(entries[2].packed_end - 1), "KorvantaAgent.exe"},  // footer
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> packed = packed_copy();
    packed[c.offset] ^= 0x80;
    ScopedLogCapture capture;
    const Status status = check_payloads(entries, packed);
    ASSERT_FALSE(status) << "offset " << c.offset;
    EXPECT_EQ(status.error().top_text(), std::string("kurulum dosyasi bozuk: ") + c.program);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{std::string("[SETUP] payload bozuk program=") +
                                                        c.program + " kontrol=gomulu"});
  }
  // A stream cut short: the last stretch runs past its end.
  std::vector<std::uint8_t> cut = packed_copy();
  cut.resize(cut.size() - 1);
  ScopedLogCapture capture;
  const Status status = check_payloads(entries, cut);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().top_text(), "kurulum dosyasi bozuk: KorvantaAgent.exe");
}

// Damage that the stretch check cannot see (the check's digests agree with the bytes, as when
// the bytes went bad after the check) is stopped by staging: the program's decoded bytes fail
// to decode or differ from its own SHA-256, and nothing passes as staged.
TEST(Payload, StagingStopsAtDamageTheStretchCheckDidNotSee) {
  TempFolder root;
  const auto entries = payload_entries();
  struct Case {
    const char* what;
    std::size_t program;
    std::size_t changed_at;  // offset in the stream, or SIZE_MAX: only the digest differs
  } cases[] = {
      {"changed byte in the service's stretch", 1,
       static_cast<std::size_t>((entries[1].packed_begin + entries[1].packed_end) / 2)},
      {"changed byte in the agent's stretch", 2,
       static_cast<std::size_t>((entries[2].packed_begin + entries[2].packed_end) / 2)},
      {"a program digest that is not its bytes'", 0, SIZE_MAX},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> packed = packed_copy();
    std::array<PayloadEntry, 3> changed;
    std::copy(entries.begin(), entries.end(), changed.begin());
    if (c.changed_at == SIZE_MAX) changed[c.program].sha256[5] ^= 1;
    else packed[c.changed_at] ^= 0x10;
    PayloadUnpacker unpacker(changed, packed);
    ScopedLogCapture capture;
    Result<std::string> staged;
    for (std::size_t i = 0; i <= c.program; ++i) {
      staged = stage_payload_file(root / ".update", unpacker.program(i));
      if (i < c.program) {
        ASSERT_TRUE(staged) << c.what << ": " << staged.error().full_text();
      }
    }
    ASSERT_FALSE(staged) << c.what;
    const std::string name(entries[c.program].installed_name);
    EXPECT_EQ(staged.error().top_text(), "kurulum dosyasi bozuk: " + name) << c.what;
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"[SETUP] payload bozuk program=" + name + " kontrol=acilan"})
        << c.what;
  }
}

TEST(Payload, LogLineCarriesVersionThriceAndSizesInOrder) {
  ScopedLogCapture capture;
  log_payload_versions(entries_of_sizes(7, 5, 3));
  log_payload_versions();
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0],
            "[SETUP] app_payload_version=0.31.55 service_payload_version=0.31.55 "
            "agent_payload_version=0.31.55 app_bytes=7 service_bytes=5 agent_bytes=3");
  const auto real = payload_entries();
  EXPECT_EQ(capture.lines()[1],
            "[SETUP] app_payload_version=0.31.55 service_payload_version=0.31.55 "
            "agent_payload_version=0.31.55 app_bytes=" + std::to_string(real[0].size) +
                " service_bytes=" + std::to_string(real[1].size) +
                " agent_bytes=" + std::to_string(real[2].size));
}

}  // namespace
}  // namespace korvanta::setup
