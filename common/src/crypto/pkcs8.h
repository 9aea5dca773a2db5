// Recognises a PKCS#8 private key (RFC 5208 PrivateKeyInfo, or its RFC 5958 version-2 form) of
// a kind the product's TLS stack can use: ECDSA on P-256 or P-384, Ed25519, or RSA. The body is
// checked completely and strictly, so SEC1 ("EC PRIVATE KEY") and PKCS#1 ("RSA PRIVATE KEY")
// bodies, truncated or padded DER, and keys out of range are refused with a reason.
// Plain C++: also built natively for the fuzzers.
#pragma once

#include <string>

#include "core/failure.h"
#include "crypto/encoding.h"

namespace korvanta {

inline constexpr char OID_EC_PUBLIC_KEY[] = "1.2.840.10045.2.1";
inline constexpr char OID_PRIME256V1[] = "1.2.840.10045.3.1.7";
inline constexpr char OID_SECP384R1[] = "1.3.132.0.34";
inline constexpr char OID_ED25519[] = "1.3.101.112";
inline constexpr char OID_RSA_ENCRYPTION[] = "1.2.840.113549.1.1.1";

enum class PrivateKeyKind { EcdsaP256, EcdsaP384, Ed25519, Rsa };

struct Pkcs8Key {
  PrivateKeyKind kind{};
  Bytes private_scalar;  // EC: d, fixed width; Ed25519: the seed; RSA: empty
  Bytes public_point;    // EC: uncompressed point when the key carries it; otherwise empty
};

Result<Pkcs8Key> parse_pkcs8_private_key(std::span<const std::uint8_t> der);

// The PKCS#8 encoding of a P-256 key: PrivateKeyInfo{0, {id-ecPublicKey, prime256v1},
// ECPrivateKey{1, d, [1] public point}}, as the product writes it.
Bytes pkcs8_p256_private_key(std::span<const std::uint8_t> d, std::span<const std::uint8_t> public_point);

}  // namespace korvanta
