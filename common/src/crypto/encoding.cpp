#include "crypto/encoding.h"

#include <array>

namespace korvanta {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr char BASE64_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int NOT_BASE64 = -1;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::array<int, 256> make_base64_table() {
  std::array<int, 256> table{};
  for (auto& value : table) value = NOT_BASE64;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(BASE64_ALPHABET[i])] = i;
  return table;
}
constexpr std::array<int, 256> BASE64_VALUES = make_base64_table();

// Printable form of an offending byte for an error message.
std::string describe_byte(unsigned char c) {
  if (c >= 0x21 && c <= 0x7e) return std::string("'") + static_cast<char>(c) + "'";
  return "0x" + std::string{HEX_DIGITS[c >> 4], HEX_DIGITS[c & 0xf]};
}

std::string base64_encode_impl(std::span<const std::uint8_t> bytes, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += BASE64_ALPHABET[(v >> 18) & 63];
    out += BASE64_ALPHABET[(v >> 12) & 63];
    out += BASE64_ALPHABET[(v >> 6) & 63];
    out += BASE64_ALPHABET[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t v = bytes[i] << 16;
    out += BASE64_ALPHABET[(v >> 18) & 63];
    out += BASE64_ALPHABET[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += BASE64_ALPHABET[(v >> 18) & 63];
    out += BASE64_ALPHABET[(v >> 12) & 63];
    out += BASE64_ALPHABET[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += HEX_DIGITS[b >> 4];
    out += HEX_DIGITS[b & 0xf];
  }
  return out;
}

Result<Bytes> hex_decode(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hex_value(text[i]) < 0) {
      return fail("invalid hex character " + describe_byte(static_cast<unsigned char>(text[i])) +
                  " at position " + std::to_string(i));
    }
  }
  if (text.size() % 2 != 0) return fail("odd number of hex digits");
  Bytes out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(hex_value(text[2 * i]) << 4 | hex_value(text[2 * i + 1]));
  }
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  return base64_encode_impl(bytes, true);
}

std::string base64_encode_unpadded(std::span<const std::uint8_t> bytes) {
  return base64_encode_impl(bytes, false);
}

Result<Bytes> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return fail("invalid base64 length " + std::to_string(text.size()));
  }
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
  const std::size_t data_symbols = text.size() - padding;
  for (std::size_t i = 0; i < data_symbols; ++i) {
    if (BASE64_VALUES[static_cast<unsigned char>(text[i])] == NOT_BASE64) {
      return fail("invalid base64 symbol " + describe_byte(static_cast<unsigned char>(text[i])) +
                  " at offset " + std::to_string(i));
    }
  }
  Bytes out;
  out.reserve(data_symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_symbols; ++i) {
    acc = (acc << 6) | static_cast<std::uint32_t>(BASE64_VALUES[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // Canonical form: the bits left over by the last symbol are zero.
  if (acc != 0) {
    return fail("invalid base64 last symbol " +
                describe_byte(static_cast<unsigned char>(text[data_symbols - 1])) +
                " at offset " + std::to_string(data_symbols - 1));
  }
  return out;
}

}  // namespace korvanta
