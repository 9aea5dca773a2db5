#include "main/payload.h"

#include <string>

#include "crypto/digest.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"

namespace {

// One index record per program, as cmake/payload_pack.py lays it out.
struct PackedIndexRecord {
  std::uint64_t size, packed_begin, packed_end;
  std::uint8_t sha256[32];
  std::uint8_t packed_sha256[32];
};
static_assert(sizeof(PackedIndexRecord) == 88);

}  // namespace

// Defined by the assembler file the build generates (cmake/payload_pack.py).
extern "C" {
extern const PackedIndexRecord korvanta_payload_index[3];
extern const std::uint8_t korvanta_payload_packed[], korvanta_payload_packed_end[];
extern const std::byte korvanta_payload_logo[], korvanta_payload_logo_end[];
}

namespace korvanta::setup {

namespace {

PayloadEntry entry_of(std::string_view role, std::string_view name,
                      const PackedIndexRecord& record) {
  PayloadEntry entry{role, name, record.size, {}, record.packed_begin, record.packed_end, {}};
  std::copy(std::begin(record.sha256), std::end(record.sha256), entry.sha256.begin());
  std::copy(std::begin(record.packed_sha256), std::end(record.packed_sha256),
            entry.packed_sha256.begin());
  return entry;
}

const std::array<PayloadEntry, 3> PAYLOAD_ENTRIES = {{
    entry_of("app", APP_EXE_NAME, korvanta_payload_index[0]),
    entry_of("service", SERVICE_EXE_NAME, korvanta_payload_index[1]),
    entry_of("agent", AGENT_EXE_NAME, korvanta_payload_index[2]),
}};

}  // namespace

std::span<const PayloadEntry, 3> payload_entries() { return PAYLOAD_ENTRIES; }

std::span<const std::uint8_t> packed_payload() {
  return {korvanta_payload_packed,
          static_cast<std::size_t>(korvanta_payload_packed_end - korvanta_payload_packed)};
}

std::span<const std::byte> embedded_logo() {
  return {korvanta_payload_logo,
          static_cast<std::size_t>(korvanta_payload_logo_end - korvanta_payload_logo)};
}

Status check_payloads(std::span<const PayloadEntry> entries, std::span<const std::uint8_t> packed) {
  for (const PayloadEntry& entry : entries) {
    if (entry.size == 0) return fail("gomulu payload bos");
  }
  for (const PayloadEntry& entry : entries) {
    if (entry.packed_begin > entry.packed_end || entry.packed_end > packed.size()) {
      return fail(payload_damaged(entry.installed_name, "gomulu",
                                  Failure("sikistirilmis veri eksik")));
    }
    const Sha256Digest digest =
        sha256(packed.subspan(entry.packed_begin, entry.packed_end - entry.packed_begin));
    if (digest != entry.packed_sha256) {
      return fail(payload_damaged(entry.installed_name, "gomulu", Failure("SHA-256 farkli")));
    }
  }
  return {};
}

void log_payload_versions(std::span<const PayloadEntry, 3> entries) {
  const std::string version(PRODUCT_VERSION);
  setup_log("[SETUP] app_payload_version=" + version + " service_payload_version=" + version +
            " agent_payload_version=" + version +
            " app_bytes=" + std::to_string(entries[0].size) +
            " service_bytes=" + std::to_string(entries[1].size) +
            " agent_bytes=" + std::to_string(entries[2].size));
}

PayloadUnpacker::PayloadUnpacker(std::span<const PayloadEntry, 3> entries,
                                 std::span<const std::uint8_t> packed)
    : entries_(entries), packed_(packed) {}

StagedProgram PayloadUnpacker::program(std::size_t index) {
  const PayloadEntry& entry = entries_[index];
  std::uint64_t begin = 0;
  for (std::size_t i = 0; i < index; ++i) begin += entries_[i].size;
  const bool last = index + 1 == entries_.size();

  Status positioned;
  if (!stream_ || stream_->position() != begin) {
    stream_ = std::make_unique<PackedStream>(packed_);
    positioned = stream_->skip(begin);
  }
  const std::uint64_t end = begin + entry.size;
  ProgramReader read = [this, positioned, end, last](std::span<std::uint8_t> out)
      -> Result<std::size_t> {
    if (!positioned) return fail(positioned.error());
    Result<std::size_t> got = stream_->read(out);
    if (got && last && stream_->position() == end) {
      if (Status done = stream_->finish(); !done) return fail(done.error());
    }
    return got;
  };
  return StagedProgram{std::string(entry.installed_name), entry.size, entry.sha256,
                       std::move(read)};
}

}  // namespace korvanta::setup
