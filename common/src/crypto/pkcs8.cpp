#include "crypto/pkcs8.h"

#include <array>
#include <optional>

#include "crypto/der.h"

namespace korvanta {

namespace {

// Group orders: a private scalar must lie in [1, n - 1].
constexpr std::array<std::uint8_t, 32> P256_ORDER = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};
constexpr std::array<std::uint8_t, 48> P384_ORDER = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xc7, 0x63, 0x4d, 0x81, 0xf4, 0x37, 0x2d, 0xdf,
    0x58, 0x1a, 0x0d, 0xb2, 0x48, 0xb0, 0xa7, 0x7a, 0xec, 0xec, 0x19, 0x6a, 0xcc, 0xc5, 0x29, 0x73};

constexpr std::uint32_t PKCS8_V1 = 0;
constexpr std::uint32_t PKCS8_V2 = 1;
constexpr std::uint32_t EC_PRIVATE_KEY_VERSION = 1;
constexpr std::uint32_t RSA_TWO_PRIME_VERSION = 0;
constexpr std::size_t RSA_INTEGER_COUNT = 8;  // n, e, d, p, q, dp, dq, qinv

// Big-endian comparison of two equal-length magnitudes.
bool less_than(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

bool all_zero(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

template <class T>
std::unexpected<Failure> pass(Result<T>& result) {
  return std::unexpected(std::move(result.error()));
}

// ECPrivateKey (RFC 5915) inside the PKCS#8 OCTET STRING.
Result<Pkcs8Key> parse_ec_private_key(std::span<const std::uint8_t> body, std::size_t body_offset,
                                      const std::string& curve_oid) {
  Pkcs8Key key;
  std::span<const std::uint8_t> order;
  if (curve_oid == OID_PRIME256V1) {
    key.kind = PrivateKeyKind::EcdsaP256;
    order = P256_ORDER;
  } else if (curve_oid == OID_SECP384R1) {
    key.kind = PrivateKeyKind::EcdsaP384;
    order = P384_ORDER;
  } else {
    return fail("unsupported elliptic curve " + curve_oid);
  }
  der::Reader outer(body, body_offset);
  auto sequence = outer.read(der::SEQUENCE);
  if (!sequence) return pass(sequence);
  if (auto end = outer.expect_end("ECPrivateKey"); !end) return std::unexpected(end.error());
  der::Reader fields = der::Reader::inside(*sequence);
  auto version = fields.read_small_integer();
  if (!version) return pass(version);
  if (*version != EC_PRIVATE_KEY_VERSION) {
    return fail("unsupported ECPrivateKey version " + std::to_string(*version));
  }
  auto scalar = fields.read(der::OCTET_STRING);
  if (!scalar) return pass(scalar);
  if (scalar->content.size() != order.size()) {
    return fail("private key length " + std::to_string(scalar->content.size()) + ", expected " +
                std::to_string(order.size()));
  }
  if (all_zero(scalar->content) || !less_than(scalar->content, order)) {
    return fail("private key out of range");
  }
  key.private_scalar.assign(scalar->content.begin(), scalar->content.end());
  auto parameters = fields.read_optional(der::context_constructed(0));
  if (!parameters) return pass(parameters);
  if (*parameters) {
    der::Reader inner = der::Reader::inside(**parameters);
    auto oid = inner.read_object_identifier();
    if (!oid) return pass(oid);
    if (auto end = inner.expect_end("curve parameters"); !end) return std::unexpected(end.error());
    if (*oid != curve_oid) return fail("curve parameters " + *oid + " differ from " + curve_oid);
  }
  auto public_key = fields.read_optional(der::context_constructed(1));
  if (!public_key) return pass(public_key);
  if (*public_key) {
    der::Reader inner = der::Reader::inside(**public_key);
    auto point = inner.read_bit_string();
    if (!point) return pass(point);
    if (auto end = inner.expect_end("public key"); !end) return std::unexpected(end.error());
    if (point->size() != 1 + 2 * order.size() || (*point)[0] != 0x04) {
      return fail("public key is not an uncompressed point of the curve");
    }
    key.public_point.assign(point->begin(), point->end());
  }
  if (auto end = fields.expect_end("ECPrivateKey"); !end) return std::unexpected(end.error());
  return key;
}

// CurvePrivateKey (RFC 8410): an OCTET STRING holding the 32-byte seed.
Result<Pkcs8Key> parse_ed25519_private_key(std::span<const std::uint8_t> body, std::size_t body_offset) {
  der::Reader reader(body, body_offset);
  auto seed = reader.read(der::OCTET_STRING);
  if (!seed) return pass(seed);
  if (auto end = reader.expect_end("Ed25519 key"); !end) return std::unexpected(end.error());
  if (seed->content.size() != 32) {
    return fail("Ed25519 key length " + std::to_string(seed->content.size()) + ", expected 32");
  }
  Pkcs8Key key;
  key.kind = PrivateKeyKind::Ed25519;
  key.private_scalar.assign(seed->content.begin(), seed->content.end());
  return key;
}

// RSAPrivateKey (RFC 8017), two-prime form.
Result<Pkcs8Key> parse_rsa_private_key(std::span<const std::uint8_t> body, std::size_t body_offset) {
  der::Reader outer(body, body_offset);
  auto sequence = outer.read(der::SEQUENCE);
  if (!sequence) return pass(sequence);
  if (auto end = outer.expect_end("RSAPrivateKey"); !end) return std::unexpected(end.error());
  der::Reader fields = der::Reader::inside(*sequence);
  auto version = fields.read_small_integer();
  if (!version) return pass(version);
  if (*version != RSA_TWO_PRIME_VERSION) {
    return fail("unsupported RSAPrivateKey version " + std::to_string(*version));
  }
  for (std::size_t i = 0; i < RSA_INTEGER_COUNT; ++i) {
    auto value = fields.read_unsigned_integer();
    if (!value) return pass(value);
    if (all_zero(*value)) return fail("RSA key with a zero component");
  }
  if (auto end = fields.expect_end("RSAPrivateKey"); !end) return std::unexpected(end.error());
  Pkcs8Key key;
  key.kind = PrivateKeyKind::Rsa;
  return key;
}

}  // namespace

Result<Pkcs8Key> parse_pkcs8_private_key(std::span<const std::uint8_t> der_bytes) {
  der::Reader top(der_bytes);
  auto info = top.read(der::SEQUENCE);
  if (!info) return pass(info);
  if (auto end = top.expect_end("PrivateKeyInfo"); !end) return std::unexpected(end.error());

  der::Reader fields = der::Reader::inside(*info);
  auto version = fields.read_small_integer();
  if (!version) return pass(version);
  if (*version != PKCS8_V1 && *version != PKCS8_V2) {
    return fail("unsupported PKCS#8 version " + std::to_string(*version));
  }
  // A SEC1 or PKCS#1 body fails here: after its version comes an OCTET STRING or an INTEGER,
  // not the AlgorithmIdentifier sequence.
  auto algorithm = fields.read(der::SEQUENCE);
  if (!algorithm) return fail("not a PKCS#8 private key", std::move(algorithm.error()));
  auto private_key = fields.read(der::OCTET_STRING);
  if (!private_key) return pass(private_key);
  auto attributes = fields.read_optional(der::context_constructed(0));
  if (!attributes) return pass(attributes);
  if (*version == PKCS8_V2) {
    auto public_key = fields.read_optional(der::context_primitive(1));
    if (!public_key) return pass(public_key);
    if (*public_key && ((*public_key)->content.empty() || (*public_key)->content[0] != 0)) {
      return fail("PKCS#8 public key with unused bits");
    }
  }
  if (auto end = fields.expect_end("PrivateKeyInfo"); !end) return std::unexpected(end.error());

  der::Reader algorithm_fields = der::Reader::inside(*algorithm);
  auto oid = algorithm_fields.read_object_identifier();
  if (!oid) return pass(oid);
  const std::size_t body_offset = der::content_offset(*private_key);
  if (*oid == OID_EC_PUBLIC_KEY) {
    auto curve = algorithm_fields.read_object_identifier();
    if (!curve) return pass(curve);
    if (auto end = algorithm_fields.expect_end("AlgorithmIdentifier"); !end) return std::unexpected(end.error());
    return parse_ec_private_key(private_key->content, body_offset, *curve);
  }
  if (*oid == OID_ED25519) {
    if (auto end = algorithm_fields.expect_end("AlgorithmIdentifier"); !end) return std::unexpected(end.error());
    return parse_ed25519_private_key(private_key->content, body_offset);
  }
  if (*oid == OID_RSA_ENCRYPTION) {
    auto null = algorithm_fields.read(der::NULL_VALUE);
    if (!null) return pass(null);
    if (!null->content.empty()) return fail("RSA algorithm parameters are not NULL");
    if (auto end = algorithm_fields.expect_end("AlgorithmIdentifier"); !end) return std::unexpected(end.error());
    return parse_rsa_private_key(private_key->content, body_offset);
  }
  return fail("unsupported private key algorithm " + *oid);
}

Bytes pkcs8_p256_private_key(std::span<const std::uint8_t> d, std::span<const std::uint8_t> public_point) {
  const Bytes ec_private_key = der::sequence({
      der::small_integer(EC_PRIVATE_KEY_VERSION),
      der::octet_string(d),
      der::constructed(der::context_constructed(1), {der::bit_string(public_point)}),
  });
  return der::sequence({
      der::small_integer(PKCS8_V1),
      der::sequence({der::object_identifier(OID_EC_PUBLIC_KEY), der::object_identifier(OID_PRIME256V1)}),
      der::octet_string(ec_private_key),
  });
}

}  // namespace korvanta
