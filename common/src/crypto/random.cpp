#include "crypto/random.h"

#include <array>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include "crypto/gcrypt_init.h"
#endif

namespace korvanta {

Result<Bytes> random_bytes(std::size_t count) {
  Bytes out(count);
  if (count == 0) return out;
#ifdef _WIN32
  const NTSTATUS status = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(count),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    return fail("system random generator failed (status 0x" +
                hex_encode(std::array<std::uint8_t, 4>{
                    static_cast<std::uint8_t>(static_cast<ULONG>(status) >> 24),
                    static_cast<std::uint8_t>(static_cast<ULONG>(status) >> 16),
                    static_cast<std::uint8_t>(static_cast<ULONG>(status) >> 8),
                    static_cast<std::uint8_t>(static_cast<ULONG>(status))}) +
                ")");
  }
#else
  ensure_gcrypt();
  gcry_randomize(out.data(), out.size(), GCRY_STRONG_RANDOM);
#endif
  return out;
}

}  // namespace korvanta
