// libFuzzer target: the packed-payload decoder on any bytes. Properties: no crash or sanitizer
// report; a read shorter than asked happens only at a stream's proper end (finish() agrees),
// and after it nothing more comes out.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "lib/packed_stream.h"

using namespace korvanta::setup;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PackedStream stream(std::span(data, size));
  std::vector<std::uint8_t> buffer(4096);
  // A few hundred KiB of output is plenty to reach every state from inputs of a few KiB.
  for (int reads = 0; reads < 128; ++reads) {
    auto got = stream.read(buffer);
    if (!got) return 0;
    if (*got < buffer.size()) {
      if (!stream.finish()) std::abort();
      auto after = stream.read(buffer);
      if (!after || *after != 0) std::abort();
      return 0;
    }
  }
  (void)stream.finish();
  return 0;
}
