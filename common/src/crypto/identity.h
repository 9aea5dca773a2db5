// The device's cryptographic identity: an Ed25519 signing key kept as its 32-byte seed, and a
// TLS key pair (ECDSA P-256) with a self-signed certificate, kept as PEM texts in config.json.
// The certificate's common name is the Base64 of the Ed25519 public key, which binds the TLS
// identity to the signing identity. Created once per installation, rebuilt on every load.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "crypto/encoding.h"

namespace korvanta {

inline constexpr std::size_t ED25519_SEED_SIZE = 32;
inline constexpr std::size_t ED25519_PUBLIC_KEY_SIZE = 32;

struct Ed25519Key {
  std::array<std::uint8_t, ED25519_SEED_SIZE> seed{};
  std::array<std::uint8_t, ED25519_PUBLIC_KEY_SIZE> public_key{};
};

struct DeviceIdentity {
  Ed25519Key signing_key;
  std::string cert_pem;  // "CERTIFICATE" block, CR LF line ends
  std::string key_pem;   // "PRIVATE KEY" block (PKCS#8), CR LF line ends
  Bytes cert_der;
  Bytes key_der;
};

// The Ed25519 key of a seed (RFC 8032: every 32-byte value is a valid seed; an error here means
// the crypto library itself failed).
Result<Ed25519Key> ed25519_key_from_seed(const std::array<std::uint8_t, ED25519_SEED_SIZE>& seed);

// A fresh identity: random seed, new P-256 key, certificate self-signed with it.
// Errors: "tls anahtar uretilemedi", "sertifika imzalanamadi" (with the library's cause).
Result<DeviceIdentity> generate_identity();

// Rebuilds the identity from the three stored texts of config.json. The key PEM must hold a
// PKCS#8 body; the certificate is taken as stored. Errors: "ed25519 seed hex" (cause: decoder),
// "ed25519 seed 32 byte olmali", "tls anahtari okunamadi" (cause: parser), and those of
// pem_to_der unchanged.
Result<DeviceIdentity> identity_from_config(std::string_view seed_hex, std::string_view cert_pem,
                                            std::string_view key_pem);

}  // namespace korvanta
