// Decoding of the installer's packed payload: one .xz stream (LZMA2), decoded piece by piece
// into the caller's buffer, so that a program is never held whole in memory.
//
// Why LZMA2 (liblzma): measured on the product's sizes padded with real Windows code
// (bench/realistic_payload.sh, 30.5 MB), packed as one stream with an 8 MiB window:
//   codec        packed    vs xz -9e  decoding under Wine  decoder in the exe  memory
//   xz/LZMA2     3.19 MB   1.02       28-63 MB/s           41 KB               ~9 MiB
//   zstd -19     3.47 MB   1.11       155-297 MB/s         59-87 KB            ~8 MiB
//   zlib -9     10.42 MB   3.34       (gzip -d ~60 MB/s)   (prebuilt)          <1 MiB
// and, decoded natively only: zstd -22 with a 32 MiB window 3.39 MB (1.09), brotli -q 11 with
// a 16 MiB window 3.23 MB (1.04, ~180 MB/s).
// The download is paid by every user on every install and LZMA2 alone keeps it within 10 % of
// xz -9e inside the installer's memory budget (16 MiB over a plain reader of the programs):
// zstd gets there only with a window twice that budget. No decoder of that ratio keeps pace
// with the disk (dd conv=fsync writes ~400 MB/s on the build machines); staging runs while the
// running product is being stopped, so its decoding is mostly hidden in that sequence's waits
// and costs well under a second on a first install (bench/install.sh). The decoder's
// memory is bounded (PACKED_MEMORY_LIMIT): a stream that asks for more is refused before any
// allocation. Damaged input — cut short, with bytes after the stream's end, or altered — is a
// failure, never a crash and never a silent short read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/failure.h"

namespace korvanta::setup {

// The payload is packed with an 8 MiB dictionary (cmake/payload_pack.py); the decoder needs
// about 9 MiB for it.
inline constexpr std::uint64_t PACKED_MEMORY_LIMIT = std::uint64_t{16} << 20;

class PackedStream {
 public:
  // `packed` must outlive the stream.
  explicit PackedStream(std::span<const std::uint8_t> packed,
                        std::uint64_t memory_limit = PACKED_MEMORY_LIMIT);
  ~PackedStream();
  PackedStream(const PackedStream&) = delete;
  PackedStream& operator=(const PackedStream&) = delete;

  // Decodes the next bytes into `out`, filling it unless the stream ends first. Returns how
  // many bytes it gave (fewer than out.size() only at the stream's end, where the stream has
  // been checked to end properly with no bytes after it).
  Result<std::size_t> read(std::span<std::uint8_t> out);
  // Decodes exactly `count` bytes into nothing; a stream that ends earlier is a failure.
  Status skip(std::uint64_t count);
  // Succeeds when the stream ends right here, properly, with no bytes after it.
  Status finish();
  // Decoded bytes given so far.
  std::uint64_t position() const { return position_; }

 private:
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  std::uint64_t position_ = 0;
  bool ended_ = false;
};

}  // namespace korvanta::setup
