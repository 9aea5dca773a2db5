#!/usr/bin/env bash
# Builds the installer around the realistic payload (bench/realistic_payload.sh: the stand-ins
# padded to the product's sizes with real Windows code) in build/bench-realistic, the way a
# release build embeds the real programs. Prints the build folder. Sourced by the benchmarks.
#   bench/realistic_build.sh [targets...]   (default: KorvantaSetup)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
main_build="$root/build/windows"
build="$root/build/bench-realistic"
cmake --preset windows >/dev/null
cmake --build --preset windows --target standins >/dev/null
payload="$build/payload"
"$root/bench/realistic_payload.sh" "$main_build/standins" "$payload" >/dev/null
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DKORVANTA_PAYLOAD_APP="$payload/Korvanta.exe" -DKORVANTA_PAYLOAD_SERVICE="$payload/KorvantaService.exe" \
  -DKORVANTA_PAYLOAD_AGENT="$payload/KorvantaAgent.exe" >/dev/null
cmake --build "$build" --target "${@:-KorvantaSetup}" >/dev/null
echo "$build"
