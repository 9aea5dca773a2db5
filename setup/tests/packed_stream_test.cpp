// The decoder of the packed payload against damaged input: cut short, extended, altered, or
// asking for more memory than allowed. Every case is a clean failure of read, skip or finish:
// never a crash, never a short read passed off as the whole, never success.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "lib/packed_stream.h"
#include "main/payload.h"

namespace korvanta::setup {
namespace {

std::uint64_t total_size() {
  std::uint64_t total = 0;
  for (const PayloadEntry& entry : payload_entries()) total += entry.size;
  return total;
}

// Decodes the whole stream as the installer does (in 1 MiB pieces) and proves its end.
Status decode_all(std::span<const std::uint8_t> packed, std::uint64_t expected,
                  std::uint64_t memory_limit = PACKED_MEMORY_LIMIT) {
  PackedStream stream(packed, memory_limit);
  std::vector<std::uint8_t> buffer(1 << 20);
  std::uint64_t done = 0;
  while (done < expected) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), expected - done));
    Result<std::size_t> got = stream.read(std::span(buffer.data(), want));
    if (!got) return fail(got.error());
    if (*got < want) return fail("kisa");
    done += *got;
  }
  return stream.finish();
}

TEST(PackedStream, TheEmbeddedStreamDecodesWholeAndEndsProperly) {
  const auto packed = packed_payload();
  ASSERT_TRUE(decode_all(packed, total_size()));
  // skip and read meet at the same bytes; reading past the end gives 0, not a failure.
  PackedStream stream(packed);
  ASSERT_TRUE(stream.skip(total_size() - 10));
  std::vector<std::uint8_t> tail(64);
  Result<std::size_t> got = stream.read(tail);
  ASSERT_TRUE(got) << got.error().full_text();
  EXPECT_EQ(*got, 10u);
  EXPECT_EQ(stream.position(), total_size());
  EXPECT_TRUE(stream.finish());
  got = stream.read(tail);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0u);
}

TEST(PackedStream, DamagedInputIsACleanFailure) {
  const auto packed = packed_payload();
  const std::vector<std::uint8_t> whole(packed.begin(), packed.end());
  const std::size_t n = whole.size();
  struct Case {
    std::string what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{11}, std::size_t{12},
                           std::size_t{13}, n / 3, n / 2, n - 13, n - 12, n - 1}) {
    cases.push_back({"cut to " + std::to_string(keep), {whole.begin(), whole.begin() + keep}});
  }
  // Extended: one byte, xz's own stream padding (four zero bytes), a second whole stream.
  for (const std::vector<std::uint8_t>& extra :
       {std::vector<std::uint8_t>{0}, std::vector<std::uint8_t>{0, 0, 0, 0},
        std::vector<std::uint8_t>{'M', 'Z'}, whole}) {
    std::vector<std::uint8_t> longer = whole;
    longer.insert(longer.end(), extra.begin(), extra.end());
    cases.push_back({"extended by " + std::to_string(extra.size()), longer});
  }
  // One bit flipped: header, block header, first compressed bytes, spread over the data, the
  // index and the footer.
  std::vector<std::size_t> flips = {0, 5, 7, 12, 13, 20, 40, n - 12, n - 6, n - 3, n - 1};
  for (std::size_t i = 1; i < 32; ++i) flips.push_back(n * i / 32);
  for (std::size_t at : flips) {
    for (std::uint8_t bit : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
      std::vector<std::uint8_t> flipped = whole;
      flipped[at] ^= bit;
      cases.push_back({"bit " + std::to_string(bit) + " flipped at " + std::to_string(at),
                       flipped});
    }
  }
  for (const Case& c : cases) {
    const Status status = decode_all(c.bytes, total_size());
    ASSERT_FALSE(status) << c.what;
    EXPECT_NE(status.error().full_text().find("sikistirilmis veri: "), std::string::npos)
        << c.what << ": " << status.error().full_text();
  }
}

TEST(PackedStream, AStreamNeedingMoreMemoryThanTheLimitIsRefused) {
  const Status status = decode_all(packed_payload(), total_size(), 1 << 20);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().full_text(), "sikistirilmis veri: bellek siniri asildi");
  // Not a stream at all.
  const std::vector<std::uint8_t> text = {'K', 'o', 'r', 'v', 'a', 'n', 't', 'a', 0, 0, 0, 0, 0, 0};
  const Status garbage = decode_all(text, 1);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().full_text(), "sikistirilmis veri: xz bicimi degil");
}

}  // namespace
}  // namespace korvanta::setup
