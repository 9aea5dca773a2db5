// PEM blocks and the strict PKCS#8 check: what the stored key and certificate texts may look
// like, and which bodies are refused (SEC1, PKCS#1, truncated or padded DER, foreign curves).
#include <gtest/gtest.h>

#include "crypto/der.h"
#include "crypto/pem.h"
#include "crypto/pkcs8.h"
#include "crypto_test_keys.h"

namespace korvanta {
namespace {

const Bytes SAMPLE_DER = [] {
  Bytes bytes(100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}();

TEST(PemTest, WritesSixtyFourCharacterLinesEachEndingInCrLf) {
  const std::string pem = der_to_pem(SAMPLE_DER, "CERTIFICATE");
  const std::string body = base64_encode(SAMPLE_DER);  // 136 characters: 64 + 64 + 8
  EXPECT_EQ(pem, "-----BEGIN CERTIFICATE-----\r\n" + body.substr(0, 64) + "\r\n" +
                     body.substr(64, 64) + "\r\n" + body.substr(128) + "\r\n" +
                     "-----END CERTIFICATE-----\r\n");
  EXPECT_EQ(pem_to_der(pem, "CERTIFICATE").value(), SAMPLE_DER);
}

TEST(PemTest, BodyToleratesCrLfAndBlanksButNotTabs) {
  const std::string body = base64_encode(SAMPLE_DER);
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  const std::string end = "-----END CERTIFICATE-----";
  const std::string unix_lines = begin + "\n" + body.substr(0, 64) + "\n" + body.substr(64) + "\n" + end + "\n";
  const std::string blanks = begin + "\n " + body.substr(0, 10) + " " + body.substr(10) + " \n" + end;
  const std::string no_breaks = "junk before " + begin + body + end + " junk after";
  for (const std::string& text : {unix_lines, blanks, no_breaks}) {
    EXPECT_EQ(pem_to_der(text, "CERTIFICATE").value(), SAMPLE_DER) << text;
  }
  const std::string tab = begin + "\n" + body.substr(0, 10) + "\t" + body.substr(10) + "\n" + end;
  auto result = pem_to_der(tab, "CERTIFICATE");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().cause(), nullptr);  // the decoder's own error, without context
}

TEST(PemTest, ReportsMissingOrMisplacedMarkers) {
  const std::string body = base64_encode(SAMPLE_DER);
  struct Case {
    std::string text;
    const char* label;
    const char* message;
  } cases[] = {
      {"", "CERTIFICATE", "pem begin yok: CERTIFICATE"},
      {"-----BEGIN CERTIFICATE-----\n" + body + "\n", "CERTIFICATE", "pem end yok: CERTIFICATE"},
      {"-----BEGIN PRIVATE KEY-----\n" + body + "\n-----END PRIVATE KEY-----\n", "EC PRIVATE KEY",
       "pem begin yok: EC PRIVATE KEY"},
      {"-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE----\n", "CERTIFICATE",
       "pem end yok: CERTIFICATE"},
      // An end marker before the begin marker does not close the block.
      {"-----END CERTIFICATE-----\n-----BEGIN CERTIFICATE-----\n" + body + "\n", "CERTIFICATE",
       "pem end yok: CERTIFICATE"},
      {"-----BEGIN CERTIFICATE-----", "CERTIFICATE", "pem end yok: CERTIFICATE"},
  };
  for (const auto& c : cases) {
    auto result = pem_to_der(c.text, c.label);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().full_text(), c.message) << c.text;
  }
  // The first block with the label counts, even when a later one would decode.
  const std::string two = "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n" +
                          der_to_pem(SAMPLE_DER, "CERTIFICATE");
  EXPECT_FALSE(pem_to_der(two, "CERTIFICATE"));
}

TEST(PemTest, FirstBlockOfAnyLabel) {
  const std::string text = "noise -----BEGIN junk\n" + der_to_pem(SAMPLE_DER, "SOMETHING ELSE") +
                           der_to_pem(Bytes{1, 2, 3}, "CERTIFICATE");
  auto block = first_pem_block(text);
  ASSERT_TRUE(block) << block.error().full_text();
  EXPECT_EQ(block->label, "SOMETHING ELSE");
  EXPECT_EQ(block->der, SAMPLE_DER);
  EXPECT_FALSE(first_pem_block("no armour here"));
  EXPECT_FALSE(first_pem_block("-----BEGIN X-----\nAAAA\n-----END Y-----\n"));
}

Bytes der_of(const char* pem) {
  auto block = first_pem_block(pem);
  EXPECT_TRUE(block);
  return block ? block->der : Bytes{};
}

TEST(Pkcs8Test, AcceptsTheKeyKindsOfTheTlsStack) {
  struct Case {
    const char* name;
    const char* pem;
    PrivateKeyKind kind;
  } cases[] = {
      {"P-256", test_keys::P256_PKCS8, PrivateKeyKind::EcdsaP256},
      {"P-384", test_keys::P384_PKCS8, PrivateKeyKind::EcdsaP384},
      {"Ed25519", test_keys::ED25519_PKCS8, PrivateKeyKind::Ed25519},
      {"RSA", test_keys::RSA_PKCS8, PrivateKeyKind::Rsa},
  };
  for (const auto& c : cases) {
    auto key = parse_pkcs8_private_key(der_of(c.pem));
    ASSERT_TRUE(key) << c.name << ": " << key.error().full_text();
    EXPECT_EQ(key->kind, c.kind) << c.name;
  }
  auto p256 = parse_pkcs8_private_key(der_of(test_keys::P256_PKCS8));
  EXPECT_EQ(p256->private_scalar.size(), 32u);
  EXPECT_EQ(p256->public_point.size(), 65u);
}

TEST(Pkcs8Test, WriterOutputParsesBack) {
  Bytes d(32, 0x01);
  Bytes point(65, 0x02);
  point[0] = 0x04;
  const Bytes der = pkcs8_p256_private_key(d, point);
  auto key = parse_pkcs8_private_key(der);
  ASSERT_TRUE(key) << key.error().full_text();
  EXPECT_EQ(key->private_scalar, d);
  EXPECT_EQ(key->public_point, point);
  // The same bytes openssl writes for this key shape (pkcs8 -topk8).
  EXPECT_EQ(hex_encode(der).substr(0, 76),
            "308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420"
            "0101");
}

TEST(Pkcs8Test, RefusesOtherBodiesAndDamagedDer) {
  const Bytes good = der_of(test_keys::P256_PKCS8);
  Bytes trailing = good;
  trailing.push_back(0);
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes long_length = good;  // outer length in long form although it fits: not DER
  long_length.erase(long_length.begin(), long_length.begin() + 3);
  long_length.insert(long_length.begin(), {0x30, 0x82, 0x00, 0x87});
  Bytes zero_scalar = pkcs8_p256_private_key(Bytes(32, 0), Bytes(65, 4));
  Bytes scalar_too_large = pkcs8_p256_private_key(Bytes(32, 0xff), Bytes(65, 4));
  Bytes version_two = good;
  version_two[5] = 2;  // PrivateKeyInfo version

  struct Case {
    const char* name;
    Bytes der;
  } cases[] = {
      {"SEC1 body", der_of(test_keys::P256_SEC1)},
      {"PKCS#1 body", der_of(test_keys::RSA_PKCS1)},
      {"secp256k1 curve", der_of(test_keys::SECP256K1_PKCS8)},
      {"empty", Bytes{}},
      {"trailing byte", trailing},
      {"truncated", truncated},
      {"non-minimal length", long_length},
      {"zero scalar", zero_scalar},
      {"scalar not below the group order", scalar_too_large},
      {"unknown version", version_two},
      {"indefinite length", Bytes{0x30, 0x80, 0x02, 0x01, 0x00, 0x00, 0x00}},
      {"multi-byte tag", Bytes{0x3f, 0x01, 0x00}},
      {"length beyond input", Bytes{0x30, 0x84, 0x7f, 0xff, 0xff, 0xff}},
  };
  for (const auto& c : cases) {
    auto key = parse_pkcs8_private_key(c.der);
    EXPECT_FALSE(key) << c.name;
  }
  EXPECT_EQ(parse_pkcs8_private_key(der_of(test_keys::P256_SEC1)).error().top_text(),
            "not a PKCS#8 private key");
}

TEST(DerTest, WriterEncodesIntegersOidsAndLongLengths) {
  EXPECT_EQ(hex_encode(der::small_integer(0)), "020100");
  EXPECT_EQ(hex_encode(der::small_integer(127)), "02017f");
  EXPECT_EQ(hex_encode(der::small_integer(128)), "02020080");
  EXPECT_EQ(hex_encode(der::unsigned_integer(Bytes{0, 0, 0x80, 1})), "0203008001");
  EXPECT_EQ(hex_encode(der::object_identifier("1.2.840.10045.4.3.2")), "06082a8648ce3d040302");
  EXPECT_EQ(hex_encode(der::object_identifier("2.5.29.17")), "0603551d11");
  EXPECT_EQ(hex_encode(der::octet_string(Bytes(200, 0))).substr(0, 6), "0481c8");
  EXPECT_EQ(hex_encode(der::octet_string(Bytes(300, 0))).substr(0, 8), "0482012c");
  const Bytes rsa_oid = der::object_identifier("1.2.840.113549.1.1.1");
  der::Reader reader(rsa_oid);
  EXPECT_EQ(reader.read_object_identifier().value(), "1.2.840.113549.1.1.1");
}

}  // namespace
}  // namespace korvanta
