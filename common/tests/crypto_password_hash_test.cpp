// The connection password hash: Argon2id with the product's fixed parameters, in PHC form,
// with a fresh salt per call and the password's bytes taken exactly as given.
#include <gtest/gtest.h>

#include "crypto/password_hash.h"

namespace korvanta {
namespace {

TEST(Argon2Test, RawHashMatchesReferenceImplementation) {
  // Expected values from the reference argon2 CLI: -id -t 2 -k 19456 -p 1 -l 32,
  // salt "0123456789abcdef".
  struct Case {
    const char* password;
    const char* hash_hex;
  } cases[] = {
      {"parola 1234", "2f725196b67c59b0fe7b0bc0e4e8dc891d913abbad48927d301483c485c3922b"},
      {" \xc5\x9f" "ifre ", "d23f5cf2ec90c9e867e86e35de0c9cbf06dc0299bcad11ac59fa18adecc7dbf7"},
  };
  for (const auto& c : cases) {
    auto hash = argon2id_raw(as_bytes(c.password), as_bytes("0123456789abcdef"));
    ASSERT_TRUE(hash) << hash.error().full_text();
    EXPECT_EQ(hex_encode(*hash), c.hash_hex) << c.password;
  }
}

TEST(PasswordHashTest, PhcStringHasTheStoredShape) {
  auto phc = hash_unattended_password("parola 1234");
  ASSERT_TRUE(phc) << phc.error().full_text();
  ASSERT_EQ(phc->size(), 97u);
  EXPECT_TRUE(phc->starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  const std::string salt = phc->substr(31, 22);
  const std::string hash = phc->substr(54);
  EXPECT_EQ((*phc)[53], '$');
  EXPECT_EQ(hash.size(), 43u);
  // Unpadded standard Base64: re-padding makes them decode to 16 and 32 bytes.
  EXPECT_EQ(base64_decode(salt + "==").value().size(), 16u);
  EXPECT_EQ(base64_decode(hash + "=").value().size(), 32u);
  // The hash is the Argon2id of the password with that salt.
  const Bytes salt_bytes = base64_decode(salt + "==").value();
  EXPECT_EQ(base64_encode_unpadded(argon2id_raw(as_bytes("parola 1234"), salt_bytes).value()), hash);
}

TEST(PasswordHashTest, FreshSaltAndPasswordTakenAsIs) {
  auto first = hash_unattended_password("  sifre  ");
  auto second = hash_unattended_password("  sifre  ");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->substr(0, 31), second->substr(0, 31));
  const Bytes salt = base64_decode(first->substr(31, 22) + "==").value();
  const std::string hash = first->substr(54);
  EXPECT_EQ(base64_encode_unpadded(argon2id_raw(as_bytes("  sifre  "), salt).value()), hash);
  EXPECT_NE(base64_encode_unpadded(argon2id_raw(as_bytes("sifre"), salt).value()), hash);
}

}  // namespace
}  // namespace korvanta

namespace korvanta {
namespace {

TEST(PasswordHashTest, LibraryRefusalCarriesTheArgon2Prefix) {
  // libgcrypt's Argon2 refuses an empty password; callers never pass one (the device form
  // requires at least 4 characters), and the refusal reads as one flat message.
  auto phc = hash_unattended_password("");
  ASSERT_FALSE(phc);
  EXPECT_EQ(phc.error().top_text(), "argon2 hash: Invalid value");
  EXPECT_EQ(phc.error().cause(), nullptr);
}

}  // namespace
}  // namespace korvanta
