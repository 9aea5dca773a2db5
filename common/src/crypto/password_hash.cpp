#include "crypto/password_hash.h"

#include "crypto/gcrypt_init.h"
#include "crypto/random.h"

namespace korvanta {

namespace {

struct KdfHandle {
  gcry_kdf_hd_t handle = nullptr;
  ~KdfHandle() {
    if (handle != nullptr) gcry_kdf_close(handle);
  }
};

}  // namespace

Result<Bytes> argon2id_raw(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt) {
  ensure_gcrypt();
  // Output length, iterations, memory (KiB), parallelism: the order libgcrypt expects.
  const unsigned long parameters[4] = {ARGON2_HASH_SIZE, ARGON2_ITERATIONS, ARGON2_MEMORY_KIB,
                                       ARGON2_PARALLELISM};
  KdfHandle kdf;
  if (const gcry_error_t error =
          gcry_kdf_open(&kdf.handle, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, parameters, 4,
                        password.data(), password.size(), salt.data(), salt.size(), nullptr, 0,
                        nullptr, 0);
      error != 0) {
    return fail(gcrypt_error_text(error));
  }
  if (const gcry_error_t error = gcry_kdf_compute(kdf.handle, nullptr); error != 0) {
    return fail(gcrypt_error_text(error));
  }
  Bytes hash(ARGON2_HASH_SIZE);
  if (const gcry_error_t error = gcry_kdf_final(kdf.handle, hash.size(), hash.data()); error != 0) {
    return fail(gcrypt_error_text(error));
  }
  return hash;
}

Result<std::string> hash_unattended_password(std::string_view password) {
  auto salt = random_bytes(ARGON2_SALT_SIZE);
  if (!salt) return fail("argon2 hash: " + salt.error().full_text());
  auto hash = argon2id_raw(as_bytes(password), *salt);
  if (!hash) return fail("argon2 hash: " + hash.error().full_text());
  std::string phc(ARGON2_PHC_PREFIX);
  phc += base64_encode_unpadded(*salt);
  phc += '$';
  phc += base64_encode_unpadded(*hash);
  return phc;
}

}  // namespace korvanta
