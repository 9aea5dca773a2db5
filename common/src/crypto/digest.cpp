#include "crypto/digest.h"

#include <algorithm>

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

namespace korvanta {

Sha256Stream::Sha256Stream() : handle_(nullptr) {
  ensure_gcrypt();
  gcry_md_hd_t handle = nullptr;
  // SHA-256 is always available in libgcrypt: opening it only fails on memory exhaustion,
  // which the library itself treats as fatal.
  gcry_md_open(&handle, GCRY_MD_SHA256, 0);
  handle_ = handle;
}

Sha256Stream::~Sha256Stream() { gcry_md_close(static_cast<gcry_md_hd_t>(handle_)); }

void Sha256Stream::update(std::span<const std::uint8_t> bytes) {
  gcry_md_write(static_cast<gcry_md_hd_t>(handle_), bytes.data(), bytes.size());
}

Sha256Digest Sha256Stream::digest() const {
  Sha256Digest digest{};
  gcry_md_hd_t copy = nullptr;
  gcry_md_copy(&copy, static_cast<gcry_md_hd_t>(handle_));
  const unsigned char* value = gcry_md_read(copy, GCRY_MD_SHA256);
  std::copy(value, value + SHA256_SIZE, digest.begin());
  gcry_md_close(copy);
  return digest;
}

}  // namespace korvanta
