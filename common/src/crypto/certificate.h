// The device's self-signed TLS certificate (X.509 v3, DER). Profile: ECDSA P-256 key,
// ecdsa-with-SHA256, subject = issuer = CN <Base64 of the Ed25519 public key>, O "ZORV-REMOTE"
// (in this order), one subjectAltName DNS "zorv-remote", valid from 1975-01-01 to 4096-01-01,
// no basic-constraints extension. The long validity is deliberate: peers pin the certificate by
// its key, so it must never expire under a running installation.
// Plain C++: the signature is made by the caller.
#pragma once

#include <string_view>

#include "crypto/encoding.h"

namespace korvanta {

inline constexpr std::string_view CERT_ORGANIZATION = "ZORV-REMOTE";
inline constexpr std::string_view CERT_DNS_NAME = "zorv-remote";
inline constexpr std::string_view CERT_NOT_BEFORE = "750101000000Z";     // UTCTime
inline constexpr std::string_view CERT_NOT_AFTER = "40960101000000Z";    // GeneralizedTime
inline constexpr char OID_ECDSA_WITH_SHA256[] = "1.2.840.10045.4.3.2";

struct CertificateFields {
  Bytes serial;            // positive magnitude, at most 20 bytes
  std::string common_name;
  Bytes public_point;      // uncompressed P-256 point, 65 bytes
};

// DER of the TBSCertificate, the part that is signed.
Bytes certificate_tbs(const CertificateFields& fields);

// DER of the whole certificate from the TBS and the ECDSA signature (r, s as big-endian).
Bytes certificate_der(std::span<const std::uint8_t> tbs, std::span<const std::uint8_t> r,
                      std::span<const std::uint8_t> s);

}  // namespace korvanta
