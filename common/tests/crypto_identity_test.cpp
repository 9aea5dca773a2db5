// Device identity: created material has the certificate profile peers rely on, and rebuilding
// from config.json texts reports each unusable field with its own error text.
#include <gtest/gtest.h>

#include <set>

#include "crypto/der.h"
#include "crypto/identity.h"
#include "crypto/pem.h"
#include "crypto/pkcs8.h"
#include "crypto_test_keys.h"

namespace korvanta {
namespace {

std::array<std::uint8_t, 32> seed_of(std::string_view hex) {
  std::array<std::uint8_t, 32> seed{};
  const Bytes bytes = hex_decode(hex).value();
  std::copy(bytes.begin(), bytes.end(), seed.begin());
  return seed;
}

TEST(Ed25519Test, PublicKeyOfSeedMatchesRfc8032) {
  struct Case {
    const char* seed;
    const char* public_key;
  } cases[] = {
      // RFC 8032, section 7.1, tests 1 and 2.
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"},
      // Leading zero bytes of the seed must survive.
      {"0000000000000000000000000000000000000000000000000000000000000000",
       "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29"},
  };
  for (const auto& c : cases) {
    auto key = ed25519_key_from_seed(seed_of(c.seed));
    ASSERT_TRUE(key) << key.error().full_text();
    EXPECT_EQ(hex_encode(key->public_key), c.public_key);
  }
}

// Walks the certificate DER down to the fields the profile fixes.
struct ParsedCertificate {
  std::string tbs_hex;
  std::string common_name;
  std::string organization;
  std::string not_before;
  std::string not_after;
  Bytes public_point;
  Bytes extensions;
  int version = -1;
};

ParsedCertificate parse_certificate(const Bytes& cert) {
  ParsedCertificate out;
  der::Reader top(cert);
  auto certificate = top.read(der::SEQUENCE).value();
  EXPECT_TRUE(top.at_end());
  der::Reader fields = der::Reader::inside(certificate);
  auto tbs = fields.read(der::SEQUENCE).value();
  auto algorithm = fields.read(der::SEQUENCE).value();
  EXPECT_EQ(der::Reader::inside(algorithm).read_object_identifier().value(), "1.2.840.10045.4.3.2");
  EXPECT_TRUE(fields.read_bit_string());
  EXPECT_TRUE(fields.at_end());

  der::Reader t = der::Reader::inside(tbs);
  auto version = t.read(der::context_constructed(0)).value();
  out.version = static_cast<int>(der::Reader::inside(version).read_small_integer().value());
  EXPECT_TRUE(t.read_unsigned_integer());
  EXPECT_TRUE(t.read(der::SEQUENCE));  // signature algorithm
  auto issuer = t.read(der::SEQUENCE).value();
  auto validity = t.read(der::SEQUENCE).value();
  auto subject = t.read(der::SEQUENCE).value();
  EXPECT_TRUE(std::equal(issuer.content.begin(), issuer.content.end(), subject.content.begin(),
                         subject.content.end()));
  der::Reader name = der::Reader::inside(subject);
  for (std::string* value : {&out.common_name, &out.organization}) {
    auto set = name.read(der::SET).value();
    der::Reader attribute = der::Reader::inside(der::Reader::inside(set).read(der::SEQUENCE).value());
    attribute.read_object_identifier().value();
    auto text = attribute.read(der::UTF8_STRING).value();
    value->assign(text.content.begin(), text.content.end());
  }
  EXPECT_TRUE(name.at_end());
  der::Reader times = der::Reader::inside(validity);
  auto before = times.read(der::UTC_TIME).value();
  auto after = times.read(der::GENERALIZED_TIME).value();
  out.not_before.assign(before.content.begin(), before.content.end());
  out.not_after.assign(after.content.begin(), after.content.end());
  der::Reader spki = der::Reader::inside(t.read(der::SEQUENCE).value());
  EXPECT_TRUE(spki.read(der::SEQUENCE));
  auto point = spki.read_bit_string().value();
  out.public_point.assign(point.begin(), point.end());
  auto extensions = t.read(der::context_constructed(3)).value();
  out.extensions.assign(extensions.content.begin(), extensions.content.end());
  EXPECT_TRUE(t.at_end());
  return out;
}

TEST(GenerateIdentityTest, CertificateFollowsTheProfileAndBindsTheSigningKey) {
  auto identity = generate_identity();
  ASSERT_TRUE(identity) << identity.error().full_text();
  EXPECT_EQ(pem_to_der(identity->cert_pem, "CERTIFICATE").value(), identity->cert_der);
  EXPECT_EQ(pem_to_der(identity->key_pem, "PRIVATE KEY").value(), identity->key_der);
  EXPECT_TRUE(identity->cert_pem.ends_with("-----END CERTIFICATE-----\r\n"));

  const ParsedCertificate cert = parse_certificate(identity->cert_der);
  EXPECT_EQ(cert.version, 2);
  EXPECT_EQ(cert.common_name.size(), 44u);
  EXPECT_EQ(base64_decode(cert.common_name).value(),
            Bytes(identity->signing_key.public_key.begin(), identity->signing_key.public_key.end()));
  EXPECT_EQ(cert.organization, "ZORV-REMOTE");
  EXPECT_EQ(cert.not_before, "750101000000Z");
  EXPECT_EQ(cert.not_after, "40960101000000Z");
  // Exactly one extension, subjectAltName with the one DNS name: no basic constraints.
  EXPECT_EQ(hex_encode(cert.extensions),
            "30183016" "0603551d11" "040f300d820b" + hex_encode(as_bytes("zorv-remote")));

  auto key = parse_pkcs8_private_key(identity->key_der);
  ASSERT_TRUE(key) << key.error().full_text();
  EXPECT_EQ(key->kind, PrivateKeyKind::EcdsaP256);
  EXPECT_EQ(key->public_point, cert.public_point);

  auto rebuilt = ed25519_key_from_seed(identity->signing_key.seed);
  EXPECT_EQ(rebuilt->public_key, identity->signing_key.public_key);
}

TEST(GenerateIdentityTest, EachCallMakesNewMaterial) {
  auto first = generate_identity();
  auto second = generate_identity();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->signing_key.seed, second->signing_key.seed);
  EXPECT_NE(first->cert_der, second->cert_der);
  EXPECT_NE(first->key_der, second->key_der);
}

TEST(IdentityFromConfigTest, RebuildsWhatGenerateIdentityMade) {
  auto made = generate_identity();
  ASSERT_TRUE(made);
  const std::string seed_hex = hex_encode(made->signing_key.seed);
  std::string upper = seed_hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& hex : {seed_hex, upper}) {
    auto loaded = identity_from_config(hex, made->cert_pem, made->key_pem);
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    EXPECT_EQ(loaded->signing_key.public_key, made->signing_key.public_key);
    EXPECT_EQ(loaded->cert_der, made->cert_der);
    EXPECT_EQ(loaded->key_der, made->key_der);
    EXPECT_EQ(loaded->cert_pem, made->cert_pem);
    EXPECT_EQ(loaded->key_pem, made->key_pem);
  }
}

std::string relabel(std::string pem, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = pem.find(from, at)) != std::string::npos; at += to.size()) {
    pem.replace(at, from.size(), to);
  }
  return pem;
}

TEST(IdentityFromConfigTest, KeyBlockLabelsAndBodies) {
  const std::string seed(64, 'a');
  const std::string cert = der_to_pem(Bytes{0x30, 0x00}, "CERTIFICATE");
  const std::string pkcs8 = test_keys::P256_PKCS8;
  const std::string pkcs8_as_ec = relabel(pkcs8, "PRIVATE KEY", "EC PRIVATE KEY");
  const Bytes pkcs8_der = pem_to_der(pkcs8, "PRIVATE KEY").value();

  // A PKCS#8 body under "EC PRIVATE KEY" is taken from that block.
  auto ec_label = identity_from_config(seed, cert, pkcs8_as_ec);
  ASSERT_TRUE(ec_label) << ec_label.error().full_text();
  EXPECT_EQ(ec_label->key_der, pkcs8_der);

  // With both labels present, "PRIVATE KEY" wins even when it comes second.
  auto both = identity_from_config(seed, cert, pkcs8 + std::string(test_keys::P256_SEC1));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->key_der, pkcs8_der);
  const std::string other = der_to_pem(Bytes{0x30, 0x00}, "PRIVATE KEY");
  auto second = identity_from_config(seed, cert, pkcs8_as_ec + other);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->key_der, (Bytes{0x30, 0x00}));

  // Other key kinds the TLS stack supports pass the check.
  for (const char* key : {test_keys::ED25519_PKCS8, test_keys::RSA_PKCS8, test_keys::P384_PKCS8}) {
    EXPECT_TRUE(identity_from_config(seed, cert, key)) << key;
  }
}

TEST(IdentityFromConfigTest, ErrorTextsAndCauses) {
  const std::string seed(64, '0');
  const std::string cert = der_to_pem(Bytes{0x30, 0x00}, "CERTIFICATE");
  const std::string key = test_keys::P256_PKCS8;
  const Bytes key_der = pem_to_der(key, "PRIVATE KEY").value();
  // A well-formed P-256 PKCS#8 whose public point belongs to another private key.
  const Pkcs8Key real = parse_pkcs8_private_key(key_der).value();
  const std::string mismatched = der_to_pem(pkcs8_p256_private_key(Bytes(32, 1), real.public_point), "PRIVATE KEY");
  struct Case {
    const char* name;
    std::string seed_hex;
    std::string cert_pem;
    std::string key_pem;
    const char* top;
    bool has_cause;
  } cases[] = {
      {"63 hex digits", std::string(63, '1'), cert, key, "ed25519 seed hex", true},
      {"non-hex digit", std::string(63, '1') + "z", cert, key, "ed25519 seed hex", true},
      {"31 bytes", std::string(62, '1'), cert, key, "ed25519 seed 32 byte olmali", false},
      {"33 bytes", std::string(66, '1'), cert, key, "ed25519 seed 32 byte olmali", false},
      {"empty seed", "", cert, key, "ed25519 seed 32 byte olmali", false},
      {"SEC1 key", seed, cert, test_keys::P256_SEC1, "tls anahtari okunamadi", true},
      {"SEC1 body labelled PRIVATE KEY", seed, cert,
       relabel(test_keys::P256_SEC1, "EC PRIVATE KEY", "PRIVATE KEY"), "tls anahtari okunamadi", true},
      {"PKCS#1 key", seed, cert, test_keys::RSA_PKCS1, "tls anahtari okunamadi", true},
      {"public key of another private key", seed, cert, mismatched, "tls anahtari okunamadi", true},
      {"no PEM block", seed, cert, "not a key", "tls anahtari okunamadi", true},
      {"bad Base64 in key", seed, cert, "-----BEGIN PRIVATE KEY-----\n@@@@\n-----END PRIVATE KEY-----\n",
       "tls anahtari okunamadi", true},
      {"truncated key DER", seed, cert,
       der_to_pem(std::span(key_der).first(key_der.size() - 2), "PRIVATE KEY"),
       "tls anahtari okunamadi", true},
      {"PKCS#8 under another label", seed, cert, relabel(key, "PRIVATE KEY", "KEY"),
       "pem begin yok: EC PRIVATE KEY", false},
      {"certificate without end line", seed, "-----BEGIN CERTIFICATE-----\nMAA=\n", key,
       "pem end yok: CERTIFICATE", false},
      {"no certificate", seed, "", key, "pem begin yok: CERTIFICATE", false},
  };
  for (const auto& c : cases) {
    auto result = identity_from_config(c.seed_hex, c.cert_pem, c.key_pem);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().top_text(), c.top) << c.name << ": " << result.error().full_text();
    EXPECT_EQ(result.error().cause() != nullptr, c.has_cause) << c.name << ": " << result.error().full_text();
  }
}

TEST(IdentityFromConfigTest, CertificateTextIsNotParsed) {
  // Tabs and Unix line ends: the former breaks decoding, the latter does not.
  const std::string seed(64, 'F');
  const std::string key = test_keys::P256_PKCS8;
  const std::string unix_cert = "-----BEGIN CERTIFICATE-----\nAQID\n-----END CERTIFICATE-----\n";
  auto loaded = identity_from_config(seed, unix_cert, key);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->cert_der, (Bytes{1, 2, 3}));
  EXPECT_FALSE(identity_from_config(seed, "-----BEGIN CERTIFICATE-----\nAQ\tID\n-----END CERTIFICATE-----\n", key));
}

}  // namespace
}  // namespace korvanta
