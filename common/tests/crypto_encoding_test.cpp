// Hex and Base64 as stored in config.json: encoders against RFC 4648 vectors, decoders strict.
#include <gtest/gtest.h>

#include "crypto/digest.h"
#include "crypto/encoding.h"

namespace korvanta {
namespace {

TEST(HexTest, EncodesLowerCaseAndDecodesEitherCase) {
  const Bytes bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(hex_encode(bytes), "000fa5ff");
  EXPECT_EQ(hex_decode("000fa5ff").value(), bytes);
  EXPECT_EQ(hex_decode("000FA5FF").value(), bytes);
  EXPECT_EQ(hex_decode("").value(), Bytes{});
}

TEST(HexTest, RejectsMalformedText) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"abc", "odd number of hex digits"},
      {"0g", "invalid hex character 'g' at position 1"},
      {" 00", "invalid hex character 0x20 at position 0"},
      {"00\n", "invalid hex character 0x0a at position 2"},
      {"0x00", "invalid hex character 'x' at position 1"},
  };
  for (const auto& c : cases) {
    auto result = hex_decode(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().top_text(), c.message) << c.text;
  }
}

TEST(Base64Test, MatchesRfc4648Vectors) {
  const char* plain[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
  const char* padded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
  const char* unpadded[] = {"", "Zg", "Zm8", "Zm9v", "Zm9vYg", "Zm9vYmE", "Zm9vYmFy"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(base64_encode(as_bytes(plain[i])), padded[i]);
    EXPECT_EQ(base64_encode_unpadded(as_bytes(plain[i])), unpadded[i]);
    const Bytes expected(as_bytes(plain[i]).begin(), as_bytes(plain[i]).end());
    EXPECT_EQ(base64_decode(padded[i]).value(), expected) << padded[i];
  }
  const Bytes high = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64_encode(high), "+/+/");
}

TEST(Base64Test, DecoderRequiresCanonicalPaddedText) {
  const char* bad[] = {
      "Zg",        // padding missing
      "Zg=",       // length not a multiple of 4
      "Zh==",      // non-zero unused bits
      "Zm9=",      // non-zero unused bits
      "Z===",      // too much padding
      "====",      // padding only
      "Zg==Zg==",  // padding in the middle
      "Zm9v\tYg==",
      "Zm-v",      // URL-safe alphabet
      "Zm9 ",
  };
  for (const char* text : bad) EXPECT_FALSE(base64_decode(text)) << text;
}

TEST(Sha256Test, MatchesKnownDigests) {
  EXPECT_EQ(hex_encode(sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_encode(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const Bytes bytes = {'a', 'b', 'c'};
  EXPECT_EQ(sha256(bytes), sha256("abc"));
}

}  // namespace
}  // namespace korvanta
