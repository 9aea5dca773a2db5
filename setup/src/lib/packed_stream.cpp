#include "lib/packed_stream.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <string>

namespace korvanta::setup {

namespace {

std::string describe(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR: return "bellek yetmedi";
    case LZMA_MEMLIMIT_ERROR: return "bellek siniri asildi";
    case LZMA_FORMAT_ERROR: return "xz bicimi degil";
    case LZMA_OPTIONS_ERROR: return "desteklenmeyen xz secenekleri";
    case LZMA_DATA_ERROR: return "veri bozuk";
    case LZMA_BUF_ERROR: return "veri eksik";
    default: return "xz hatasi " + std::to_string(static_cast<int>(ret));
  }
}

Failure packed_failure(std::string what) { return Failure("sikistirilmis veri: " + what); }

}  // namespace

struct PackedStream::Decoder {
  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret init = LZMA_OK;
  ~Decoder() { lzma_end(&stream); }
};

PackedStream::PackedStream(std::span<const std::uint8_t> packed, std::uint64_t memory_limit)
    : decoder_(std::make_unique<Decoder>()) {
  // One stream, no concatenation: whatever follows its end is damage (finish()).
  decoder_->init = lzma_stream_decoder(&decoder_->stream, memory_limit, 0);
  decoder_->stream.next_in = packed.data();
  decoder_->stream.avail_in = packed.size();
}

PackedStream::~PackedStream() = default;

Result<std::size_t> PackedStream::read(std::span<std::uint8_t> out) {
  lzma_stream& stream = decoder_->stream;
  if (decoder_->init != LZMA_OK) return fail(packed_failure(describe(decoder_->init)));
  std::size_t given = 0;
  while (given < out.size() && !ended_) {
    stream.next_out = out.data() + given;
    stream.avail_out = out.size() - given;
    // All the input is there from the start: LZMA_FINISH makes a stream that stops short an
    // error (LZMA_BUF_ERROR) instead of a wait for more.
    const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    const std::size_t produced = out.size() - given - stream.avail_out;
    given += produced;
    position_ += produced;
    if (ret == LZMA_STREAM_END) {
      ended_ = true;
      if (Status done = finish(); !done) return fail(done.error());
    } else if (ret != LZMA_OK) {
      return fail(packed_failure(describe(ret)));
    }
  }
  return given;
}

Status PackedStream::skip(std::uint64_t count) {
  std::array<std::uint8_t, 64 * 1024> sink;
  while (count > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, sink.size()));
    Result<std::size_t> got = read(std::span(sink.data(), want));
    if (!got) return fail(got.error());
    if (*got < want) return fail(packed_failure("veri beklenenden kisa"));
    count -= *got;
  }
  return {};
}

Status PackedStream::finish() {
  if (!ended_) {
    // Nothing may be left to decode: one more byte would be a program longer than its index.
    std::uint8_t extra = 0;
    Result<std::size_t> got = read(std::span(&extra, 1));
    if (!got) return fail(got.error());
    if (*got != 0) return fail(packed_failure("veri beklenenden uzun"));
  }
  if (decoder_->stream.avail_in != 0) return fail(packed_failure("akisin sonunda fazla bayt"));
  return {};
}

}  // namespace korvanta::setup
