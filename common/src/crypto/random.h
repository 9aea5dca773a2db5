// Bytes from the operating system's cryptographically secure random generator
// (BCryptGenRandom on Windows). Seeds, salts and random device material come from here.
#pragma once

#include <cstddef>

#include "core/failure.h"
#include "crypto/encoding.h"

namespace korvanta {

Result<Bytes> random_bytes(std::size_t count);

}  // namespace korvanta
