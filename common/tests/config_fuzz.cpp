// libFuzzer target for config.json's reader and writer (built natively with sanitizers).
// Whatever the bytes, reading must not crash; a document that reads must write, the written
// text must read back to the same record, and writing that record again must give the same
// bytes (the file is stable across load/save cycles of the product's programs).
#include "config/app_config.h"
#include "config/unicode_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)korvanta::trim_unicode_whitespace(text);
  (void)korvanta::split_unicode_whitespace(text);
  // The store refuses non-UTF-8 files before parsing; the reader is still exercised with them.
  const bool utf8 = korvanta::is_valid_utf8(text);
  auto config = korvanta::parse_app_config(text);
  if (!config) return 0;
  if (!utf8) std::abort();  // nlohmann must have refused invalid UTF-8 inside strings
  auto written = korvanta::app_config_to_json(*config);
  if (!written) std::abort();
  auto reread = korvanta::parse_app_config(*written);
  if (!reread || !(*reread == *config)) std::abort();
  auto rewritten = korvanta::app_config_to_json(*reread);
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
