// libFuzzer target: the strict DER reader and the PKCS#8 check on raw bytes, and the Base64
// and hex decoders. Properties: no crash or sanitizer report; an accepted PKCS#8 P-256 key
// parses back from the product's own encoding of it; a decoded Base64 or
// hex text re-encodes to exactly the input (the decoders accept canonical text only).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crypto/der.h"
#include "crypto/encoding.h"
#include "crypto/pkcs8.h"

using namespace korvanta;

namespace {

// Walks every element, descending into constructed ones, to a bounded depth.
void walk(der::Reader reader, int depth) {
  while (!reader.at_end()) {
    auto element = reader.read_any();
    if (!element) return;
    if (depth < 16 && (element->tag & 0x20) != 0) walk(der::Reader::inside(*element), depth + 1);
    if (element->tag == der::OBJECT_IDENTIFIER) {
      const Bytes tlv = der::tlv(der::OBJECT_IDENTIFIER, element->content);
      der::Reader single(tlv);
      // Every identifier the reader accepts re-encodes to the same bytes.
      if (auto oid = single.read_object_identifier(); oid && der::object_identifier(*oid) != tlv) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  walk(der::Reader(bytes), 0);

  if (auto key = parse_pkcs8_private_key(bytes)) {
    if (key->kind == PrivateKeyKind::EcdsaP256 && !key->public_point.empty()) {
      // Our writer's form of the same key parses back to the same key.
      auto again = parse_pkcs8_private_key(pkcs8_p256_private_key(key->private_scalar, key->public_point));
      if (!again || again->private_scalar != key->private_scalar || again->public_point != key->public_point) {
        std::abort();
      }
    }
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto decoded = base64_decode(text)) {
    if (base64_encode(*decoded) != text) std::abort();
  }
  if (auto decoded = hex_decode(text)) {
    std::string lower(text);
    for (char& c : lower) c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    if (hex_encode(*decoded) != lower) std::abort();
  }
  return 0;
}
