// SHA-256 of a byte string (libgcrypt). Cannot fail.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvanta {

inline constexpr std::size_t SHA256_SIZE = 32;
using Sha256Digest = std::array<std::uint8_t, SHA256_SIZE>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
// SHA-256 of the text's bytes as they are (UTF-8 inside the product).
Sha256Digest sha256(std::string_view text);

}  // namespace korvanta

namespace korvanta {

// SHA-256 of bytes that arrive piece by piece (a program decoded while it is written).
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything given so far.
  Sha256Digest digest() const;

 private:
  void* handle_;  // gcry_md_hd_t, owned
};

}  // namespace korvanta
