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
