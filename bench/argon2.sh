#!/usr/bin/env bash
# Benchmark: Argon2id with the product's parameters through our code beside libargon2's
# argon2id_hash_raw (reference) on the same input, in one native process; then our code alone
# as the installer runs it (MinGW build under Wine). Also times generate_identity.
# Usage: bench/argon2.sh [iterations] [windows-build-dir]
#        (iterations default 20; the Wine part is skipped when no Windows build dir is given)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
iterations="${1:-20}"
windows_build="${2:-}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

src="$root/common/src"
crypto_sources=(encoding der pem pkcs8 certificate gcrypt_init digest random identity password_hash)
files=()
for f in "${crypto_sources[@]}"; do files+=("$src/crypto/$f.cpp"); done
g++ -std=c++23 -O2 -DNDEBUG -DKORVANTA_BENCH_LIBARGON2 -I"$src" -o "$out/argon2_bench" \
    "$root/bench/argon2_bench.cpp" "${files[@]}" "$src/core/failure.cpp" "$src/core/text.cpp" \
    -lgcrypt -lgpg-error -largon2

echo "== native (Linux, $(nproc) CPUs), $iterations iterations, interleaved"
"$out/argon2_bench" "$iterations"

if [ -n "$windows_build" ]; then
  cmake --build "$windows_build" --target crypto_bench -j2 >/dev/null
  echo "== MinGW build under Wine (our code only; no libargon2 for Windows here)"
  "$windows_build/wine-emulator" "$windows_build/common/src/crypto/crypto_bench.exe" "$iterations" \
      2>/dev/null | tr -d '\r'
fi
