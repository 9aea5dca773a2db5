// Benchmark of the password hash and of identity creation. Argon2id with the product's
// parameters (m=19456 KiB, t=2, p=1, 32-byte output) through our code (libgcrypt's KDF) beside
// the reference implementation libargon2's argon2id_hash_raw on the same password and salt, in
// the same process, interleaved; the two outputs must agree. Built natively with libargon2, or
// for Windows (run under Wine) with our side only.
// Usage: argon2_bench [iterations]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/identity.h"
#include "crypto/password_hash.h"

#ifdef KORVANTA_BENCH_LIBARGON2
#include <argon2.h>
#endif

using namespace korvanta;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Stats {
  std::vector<double> samples;
  double median() {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
  }
  double min() { return *std::min_element(samples.begin(), samples.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string password = "  Parola-1234 ";
  const std::string salt = "0123456789abcdef";

  // First calls pay for page faults of the 19 MiB block; keep them out of the figures.
  auto warm = argon2id_raw(as_bytes(password), as_bytes(salt));
  if (!warm) {
    std::fprintf(stderr, "argon2: %s\n", warm.error().full_text().c_str());
    return 1;
  }
  Stats ours, reference, phc, identity, touch;
#ifdef KORVANTA_BENCH_LIBARGON2
  Bytes expected(ARGON2_HASH_SIZE);
  argon2id_hash_raw(ARGON2_ITERATIONS, ARGON2_MEMORY_KIB, ARGON2_PARALLELISM, password.data(),
                    password.size(), salt.data(), salt.size(), expected.data(), expected.size());
  if (expected != *warm) {
    std::fprintf(stderr, "our Argon2id output differs from libargon2's\n");
    return 1;
  }
#endif
  for (int i = 0; i < iterations; ++i) {
    auto start = Clock::now();
    auto hash = argon2id_raw(as_bytes(password), as_bytes(salt));
    ours.samples.push_back(ms_since(start));
    if (!hash || *hash != *warm) return 1;
#ifdef KORVANTA_BENCH_LIBARGON2
    Bytes out(ARGON2_HASH_SIZE);
    start = Clock::now();
    const int rc = argon2id_hash_raw(ARGON2_ITERATIONS, ARGON2_MEMORY_KIB, ARGON2_PARALLELISM,
                                     password.data(), password.size(), salt.data(), salt.size(),
                                     out.data(), out.size());
    reference.samples.push_back(ms_since(start));
    if (rc != ARGON2_OK || out != expected) return 1;
#endif
    // Reference for the memory cost alone: a fresh block of the same size, every page touched
    // once (Argon2 allocates its block per call; under Wine the page faults dominate).
    start = Clock::now();
    {
      const std::size_t block_size = std::size_t{ARGON2_MEMORY_KIB} * 1024;
      auto* block = static_cast<unsigned char*>(std::malloc(block_size));
      if (block == nullptr) return 1;
      for (std::size_t offset = 0; offset < block_size; offset += 4096) block[offset] = 1;
      asm volatile("" : : "r"(block) : "memory");
      std::free(block);
    }
    touch.samples.push_back(ms_since(start));
    start = Clock::now();
    if (!hash_unattended_password(password)) return 1;
    phc.samples.push_back(ms_since(start));
    start = Clock::now();
    if (!generate_identity()) return 1;
    identity.samples.push_back(ms_since(start));
  }
  std::printf("%-44s %10s %10s\n", "operation", "median ms", "min ms");
  std::printf("%-44s %10.2f %10.2f\n", "argon2id m=19456,t=2,p=1 ours (libgcrypt)", ours.median(), ours.min());
#ifdef KORVANTA_BENCH_LIBARGON2
  std::printf("%-44s %10.2f %10.2f\n", "argon2id m=19456,t=2,p=1 libargon2 (reference)",
              reference.median(), reference.min());
  std::printf("%-44s %10.2fx %9.2fx   (goal <= 1.20x)\n", "ratio ours / reference",
              ours.median() / reference.median(), ours.min() / reference.min());
#endif
  std::printf("%-44s %10.2f %10.2f\n", "fresh 19456 KiB block, pages touched (ref.)",
              touch.median(), touch.min());
  std::printf("%-44s %10.2f %10.2f\n", "hash_unattended_password (salt + PHC)", phc.median(), phc.min());
  std::printf("%-44s %10.2f %10.2f\n", "generate_identity", identity.median(), identity.min());
  return 0;
}
