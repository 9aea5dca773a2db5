// Hex and Base64 text forms of byte strings, as the identity material and the device number
// use them. Encoders never fail; decoders are strict (a stray character, a wrong length or
// non-canonical Base64 padding is an error), so a stored value decodes to exactly one byte string.
// Plain C++: also built natively for the fuzzers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"

namespace korvanta {

using Bytes = std::vector<std::uint8_t>;

// Lower-case hex, two digits per byte.
std::string hex_encode(std::span<const std::uint8_t> bytes);
// Accepts upper- and lower-case digits; an odd length or a non-hex character is an error.
Result<Bytes> hex_decode(std::string_view text);

// Standard alphabet (RFC 4648, "+" and "/"), with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Standard alphabet without padding (PHC string fields).
std::string base64_encode_unpadded(std::span<const std::uint8_t> bytes);
// Standard alphabet with canonical padding required: the length is a multiple of 4, "=" only
// at the end, and the unused bits of the last symbol are zero.
Result<Bytes> base64_decode(std::string_view text);

// The bytes of a text, for hashing and encoding UTF-8 strings.
inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace korvanta
