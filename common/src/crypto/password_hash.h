// The connection password that allows unattended access is stored only as an Argon2id hash in
// PHC string form: $argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash> (97 characters), with a fresh
// 16-byte salt each time. Memory-hard by design: ~19 MiB and tens of milliseconds per call, so
// callers keep it off the window thread.
#pragma once

#include <string>
#include <string_view>

#include "core/failure.h"
#include "crypto/encoding.h"

namespace korvanta {

inline constexpr unsigned ARGON2_MEMORY_KIB = 19456;
inline constexpr unsigned ARGON2_ITERATIONS = 2;
inline constexpr unsigned ARGON2_PARALLELISM = 1;
inline constexpr std::size_t ARGON2_SALT_SIZE = 16;
inline constexpr std::size_t ARGON2_HASH_SIZE = 32;
inline constexpr std::string_view ARGON2_PHC_PREFIX = "$argon2id$v=19$m=19456,t=2,p=1$";

// The password's bytes exactly as given (no trimming or normalisation).
// Error: "argon2 hash: <library message>".
Result<std::string> hash_unattended_password(std::string_view password);

// The raw Argon2id hash with the product's parameters; exposed for tests and benchmarks.
Result<Bytes> argon2id_raw(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt);

}  // namespace korvanta
