#include "crypto/identity.h"

#include <algorithm>
#include <memory>
#include <span>

#include "crypto/certificate.h"
#include "crypto/digest.h"
#include "crypto/gcrypt_init.h"
#include "crypto/pem.h"
#include "crypto/pkcs8.h"
#include "crypto/random.h"

namespace korvanta {

namespace {

constexpr std::size_t P256_FIELD_SIZE = 32;
constexpr std::size_t P256_POINT_SIZE = 1 + 2 * P256_FIELD_SIZE;
constexpr std::size_t CERT_SERIAL_SIZE = 16;
constexpr std::string_view CERT_LABEL = "CERTIFICATE";
constexpr std::string_view KEY_LABEL = "PRIVATE KEY";
constexpr std::string_view EC_KEY_LABEL = "EC PRIVATE KEY";

struct SexpDeleter {
  void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, SexpDeleter>;
struct MpiDeleter {
  void operator()(gcry_mpi_t mpi) const { gcry_mpi_release(mpi); }
};
using Mpi = std::unique_ptr<std::remove_pointer_t<gcry_mpi_t>, MpiDeleter>;
struct EcContextDeleter {
  void operator()(gcry_ctx_t ctx) const { gcry_ctx_release(ctx); }
};
using EcContext = std::unique_ptr<std::remove_pointer_t<gcry_ctx_t>, EcContextDeleter>;

Failure gcrypt_failure(gcry_error_t error) { return Failure(gcrypt_error_text(error)); }

// The octet-string value of the first token `name` inside `sexp`.
Result<Bytes> sexp_bytes(gcry_sexp_t sexp, const char* name) {
  Sexp token(gcry_sexp_find_token(sexp, name, 0));
  if (!token) return fail(std::string("missing ") + name + " in key");
  std::size_t length = 0;
  const char* data = gcry_sexp_nth_data(token.get(), 1, &length);
  if (data == nullptr) return fail(std::string("empty ") + name + " in key");
  return Bytes(reinterpret_cast<const std::uint8_t*>(data),
               reinterpret_cast<const std::uint8_t*>(data) + length);
}

// The unsigned integer value of the first token `name`, left-padded to `width` bytes.
Result<Bytes> sexp_fixed_integer(gcry_sexp_t sexp, const char* name, std::size_t width) {
  Sexp token(gcry_sexp_find_token(sexp, name, 0));
  if (!token) return fail(std::string("missing ") + name);
  Mpi value(gcry_sexp_nth_mpi(token.get(), 1, GCRYMPI_FMT_USG));
  if (!value) return fail(std::string("bad ") + name);
  Bytes out(width);
  std::size_t written = 0;
  if (gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &written, value.get()) != 0 || written > width) {
    return fail(std::string(name) + " does not fit in " + std::to_string(width) + " bytes");
  }
  if (const gcry_error_t error =
          gcry_mpi_print(GCRYMPI_FMT_USG, out.data() + (width - written), written, &written, value.get());
      error != 0) {
    return fail(gcrypt_failure(error));
  }
  return out;
}

struct P256Key {
  Sexp private_key;  // the library's form, for signing
  Bytes d;           // 32 bytes
  Bytes point;       // 65 bytes, uncompressed
};

Result<P256Key> generate_p256_key() {
  gcry_sexp_t params = nullptr;
  if (const gcry_error_t error = gcry_sexp_build(&params, nullptr, "(genkey (ecc (curve \"NIST P-256\")))");
      error != 0) {
    return fail(gcrypt_failure(error));
  }
  Sexp owned_params(params);
  gcry_sexp_t key_pair = nullptr;
  if (const gcry_error_t error = gcry_pk_genkey(&key_pair, params); error != 0) {
    return fail(gcrypt_failure(error));
  }
  Sexp owned_pair(key_pair);
  P256Key key;
  key.private_key.reset(gcry_sexp_find_token(key_pair, "private-key", 0));
  if (!key.private_key) return fail("missing private-key in generated key");
  auto d = sexp_fixed_integer(key.private_key.get(), "d", P256_FIELD_SIZE);
  if (!d) return fail(std::move(d.error()));
  auto point = sexp_bytes(key.private_key.get(), "q");
  if (!point) return fail(std::move(point.error()));
  if (point->size() != P256_POINT_SIZE || (*point)[0] != 0x04) {
    return fail("generated public key is not an uncompressed P-256 point");
  }
  key.d = std::move(*d);
  key.point = std::move(*point);
  return key;
}

struct EcdsaSignature {
  Bytes r;
  Bytes s;
};

Result<EcdsaSignature> sign_sha256(const P256Key& key, std::span<const std::uint8_t> message) {
  const Sha256Digest digest = sha256(message);
  gcry_sexp_t data = nullptr;
  if (const gcry_error_t error = gcry_sexp_build(&data, nullptr, "(data (flags rfc6979) (hash sha256 %b))",
                                                 static_cast<int>(digest.size()), digest.data());
      error != 0) {
    return fail(gcrypt_failure(error));
  }
  Sexp owned_data(data);
  gcry_sexp_t signature = nullptr;
  if (const gcry_error_t error = gcry_pk_sign(&signature, data, key.private_key.get()); error != 0) {
    return fail(gcrypt_failure(error));
  }
  Sexp owned_signature(signature);
  auto r = sexp_fixed_integer(signature, "r", P256_FIELD_SIZE);
  if (!r) return fail(std::move(r.error()));
  auto s = sexp_fixed_integer(signature, "s", P256_FIELD_SIZE);
  if (!s) return fail(std::move(s.error()));
  return EcdsaSignature{std::move(*r), std::move(*s)};
}

Result<Bytes> random_serial() {
  auto serial = random_bytes(CERT_SERIAL_SIZE);
  if (!serial) return fail(std::move(serial.error()));
  // Positive and always CERT_SERIAL_SIZE bytes long.
  (*serial)[0] = static_cast<std::uint8_t>(((*serial)[0] & 0x7f) | 0x40);
  return serial;
}

// The public point <point_name> ("q", or "q@eddsa" for Ed25519) of the private scalar d, computed
// by the library from a private key built with key_format (one %s for the curve, one %b for d).
// Null when the library has no such point.
Result<Mpi> ec_public_point(const char* key_format, const char* curve,
                            std::span<const std::uint8_t> d, const char* point_name) {
  gcry_sexp_t private_key = nullptr;
  if (const gcry_error_t error = gcry_sexp_build(&private_key, nullptr, key_format, curve,
                                                 static_cast<int>(d.size()), d.data());
      error != 0) {
    return fail(gcrypt_failure(error));
  }
  Sexp owned_key(private_key);
  gcry_ctx_t context = nullptr;
  if (const gcry_error_t error = gcry_mpi_ec_new(&context, private_key, nullptr); error != 0) {
    return fail(gcrypt_failure(error));
  }
  EcContext owned_context(context);
  return Mpi(gcry_mpi_ec_get_mpi(point_name, context, 1));
}

// A TLS stack refuses an EC key whose stored public point is not d times the generator; so does
// the check, rather than accept a key the product's programs cannot use.
Status check_ec_key_pair(const Pkcs8Key& key) {
  if (key.public_point.empty()) return {};
  const char* curve = key.kind == PrivateKeyKind::EcdsaP256 ? "NIST P-256" : "NIST P-384";
  auto q = ec_public_point("(private-key (ecc (curve %s) (d %b)))", curve, key.private_scalar, "q");
  if (!q) return fail(std::move(q.error()));
  unsigned int bits = 0;
  const void* data = *q ? gcry_mpi_get_opaque(q->get(), &bits) : nullptr;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (data == nullptr || bits != 8 * key.public_point.size() ||
      !std::equal(key.public_point.begin(), key.public_point.end(), bytes)) {
    return fail("public key does not match the private key");
  }
  return {};
}

}  // namespace

Result<Ed25519Key> ed25519_key_from_seed(const std::array<std::uint8_t, ED25519_SEED_SIZE>& seed) {
  ensure_gcrypt();
  // The seed goes in as an octet string (%b): as an MPI its leading zero bytes would be lost.
  auto q = ec_public_point("(private-key (ecc (curve %s) (flags eddsa) (d %b)))", "Ed25519", seed,
                           "q@eddsa");
  if (!q) return fail(std::move(q.error()));
  if (!*q) return fail("Ed25519 public key not available");
  unsigned int bits = 0;
  const void* data = gcry_mpi_get_opaque(q->get(), &bits);
  if (data == nullptr || bits != 8 * ED25519_PUBLIC_KEY_SIZE) return fail("Ed25519 public key has a wrong size");
  Ed25519Key key;
  key.seed = seed;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::copy(bytes, bytes + ED25519_PUBLIC_KEY_SIZE, key.public_key.begin());
  return key;
}

Result<DeviceIdentity> generate_identity() {
  ensure_gcrypt();
  DeviceIdentity identity;
  auto seed_bytes = random_bytes(ED25519_SEED_SIZE);
  if (!seed_bytes) return fail(std::move(seed_bytes.error()));
  std::array<std::uint8_t, ED25519_SEED_SIZE> seed{};
  std::copy(seed_bytes->begin(), seed_bytes->end(), seed.begin());
  auto signing_key = ed25519_key_from_seed(seed);
  if (!signing_key) return fail(std::move(signing_key.error()));
  identity.signing_key = *signing_key;

  auto serial = random_serial();
  if (!serial) return fail(std::move(serial.error()));
  CertificateFields fields;
  fields.serial = std::move(*serial);
  fields.common_name = base64_encode(identity.signing_key.public_key);

  auto tls_key = generate_p256_key();
  if (!tls_key) return fail("tls anahtar uretilemedi", std::move(tls_key.error()));
  fields.public_point = tls_key->point;

  const Bytes tbs = certificate_tbs(fields);
  auto signature = sign_sha256(*tls_key, tbs);
  if (!signature) return fail("sertifika imzalanamadi", std::move(signature.error()));

  identity.cert_der = certificate_der(tbs, signature->r, signature->s);
  identity.key_der = pkcs8_p256_private_key(tls_key->d, tls_key->point);
  identity.cert_pem = der_to_pem(identity.cert_der, CERT_LABEL);
  identity.key_pem = der_to_pem(identity.key_der, KEY_LABEL);
  return identity;
}

Result<DeviceIdentity> identity_from_config(std::string_view seed_hex, std::string_view cert_pem,
                                            std::string_view key_pem) {
  auto seed_bytes = hex_decode(seed_hex);
  if (!seed_bytes) return fail("ed25519 seed hex", std::move(seed_bytes.error()));
  if (seed_bytes->size() != ED25519_SEED_SIZE) return fail("ed25519 seed 32 byte olmali");
  std::array<std::uint8_t, ED25519_SEED_SIZE> seed{};
  std::copy(seed_bytes->begin(), seed_bytes->end(), seed.begin());

  DeviceIdentity identity;
  auto signing_key = ed25519_key_from_seed(seed);
  if (!signing_key) return fail(std::move(signing_key.error()));
  identity.signing_key = *signing_key;

  // The first block, whatever its label, must be a usable PKCS#8 key; the result is only a check.
  auto first_block = first_pem_block(key_pem);
  if (!first_block) return fail("tls anahtari okunamadi", std::move(first_block.error()));
  auto parsed = parse_pkcs8_private_key(first_block->der);
  if (!parsed) return fail("tls anahtari okunamadi", std::move(parsed.error()));
  if (parsed->kind == PrivateKeyKind::EcdsaP256 || parsed->kind == PrivateKeyKind::EcdsaP384) {
    ensure_gcrypt();
    if (auto pair = check_ec_key_pair(*parsed); !pair) {
      return fail("tls anahtari okunamadi", std::move(pair.error()));
    }
  }

  auto cert_der = pem_to_der(cert_pem, CERT_LABEL);
  if (!cert_der) return fail(std::move(cert_der.error()));
  identity.cert_der = std::move(*cert_der);

  auto key_der = pem_to_der(key_pem, KEY_LABEL);
  if (!key_der) key_der = pem_to_der(key_pem, EC_KEY_LABEL);
  if (!key_der) return fail(std::move(key_der.error()));
  identity.key_der = std::move(*key_der);

  identity.cert_pem = std::string(cert_pem);
  identity.key_pem = std::string(key_pem);
  return identity;
}

}  // namespace korvanta
