#include "crypto/digest.h"

#include "crypto/gcrypt_init.h"

namespace korvanta {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  ensure_gcrypt();
  Sha256Digest digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data(), bytes.size());
  return digest;
}

Sha256Digest sha256(std::string_view text) {
  return sha256(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace korvanta
