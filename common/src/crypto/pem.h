// PEM armour (RFC 7468) of DER byte strings. Written PEM has 64-character Base64 lines and a
// CR LF after every line; reading is lenient about CR, LF and blanks inside the body only.
// Plain C++: also built natively for the fuzzers.
#pragma once

#include <string>
#include <string_view>

#include "core/failure.h"
#include "crypto/encoding.h"

namespace korvanta {

std::string der_to_pem(std::span<const std::uint8_t> der, std::string_view label);

// Bytes of the first block with this label. Errors: "pem begin yok: <label>",
// "pem end yok: <label>", or the Base64 decoder's own error (no context).
Result<Bytes> pem_to_der(std::string_view text, std::string_view label);

// Label and body of the first well-formed PEM block of any label; an error when there is none.
struct PemBlock {
  std::string label;
  Bytes der;
};
Result<PemBlock> first_pem_block(std::string_view text);

}  // namespace korvanta
