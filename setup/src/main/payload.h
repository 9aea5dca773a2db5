// The three product programs the installer carries in its own read-only image (and the
// product logo). The programs are packed into one solid .xz stream (cmake/payload_pack.py) and
// decoded only while they are staged; their bytes are never parsed or modified. An index built
// with the stream gives each program's own size and SHA-256 and the stretch of the stream it is
// decoded from, with that stretch's SHA-256. Sizes are the programs' own, whatever files the
// build embedded; all three share the product version constant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/failure.h"
#include "guncelle/staged_replace.h"
#include "lib/packed_stream.h"

namespace korvanta::setup {

struct PayloadEntry {
  std::string_view role;            // "app", "service", "agent"
  std::string_view installed_name;  // file name in the install folder and in the staging folder
  std::uint64_t size = 0;           // the program's own size in bytes
  std::array<std::uint8_t, 32> sha256{};  // of the program's own bytes
  std::uint64_t packed_begin = 0, packed_end = 0;  // its stretch of the packed stream
  std::array<std::uint8_t, 32> packed_sha256{};    // of that stretch
};

// The embedded programs in the order app, service, agent.
std::span<const PayloadEntry, 3> payload_entries();

// The packed stream the three programs are decoded from, in that order.
std::span<const std::uint8_t> packed_payload();

// The embedded product logo (a baseline JPEG).
std::span<const std::byte> embedded_logo();

// Fails with "gomulu payload bos" at the first empty entry (order app, service, agent). Then
// checks each entry's stretch of the packed stream against its SHA-256: a difference fails with
// payload_damaged ("kurulum dosyasi bozuk: {name}", check "gomulu") for the first program whose
// stretch differs. Reads only the installer's own image.
Status check_payloads(std::span<const PayloadEntry> entries = payload_entries(),
                      std::span<const std::uint8_t> packed = packed_payload());

// "[SETUP] app_payload_version=... service_payload_version=... agent_payload_version=...
//  app_bytes=... service_bytes=... agent_bytes=..." (one line).
void log_payload_versions(std::span<const PayloadEntry, 3> entries = payload_entries());

// Hands out the programs of a packed stream for staging. The stream is decoded once, front to
// back, when the programs are staged in their order; a program asked for out of order starts
// the decoding again and skips to it. The decoder's memory is the only buffer it keeps.
class PayloadUnpacker {
 public:
  explicit PayloadUnpacker(std::span<const PayloadEntry, 3> entries = payload_entries(),
                           std::span<const std::uint8_t> packed = packed_payload());
  // The program of `entries[index]`, its reader decoding from the shared stream. The reader
  // is valid until the next call; the last program's reader also checks the stream's end.
  StagedProgram program(std::size_t index);

 private:
  std::span<const PayloadEntry, 3> entries_;
  std::span<const std::uint8_t> packed_;
  std::unique_ptr<PackedStream> stream_;
};

}  // namespace korvanta::setup
