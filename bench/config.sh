#!/usr/bin/env bash
# Benchmark: a config.json load + save round trip (load_or_create_config, save_config) under
# Wine, printed beside references measured in the same process on the same bytes: nlohmann
# parse + dump alone, the bare file I/O of an atomic save (read, write + flush, move), and a
# plain file copy.
# Usage: bench/config.sh [build-dir] [iterations]   (build-dir defaults to build/windows; the
#        config_bench target is built if missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/windows}" && pwd)"
iterations="${2:-200}"
exe="$build/common/src/config/config_bench.exe"
[ -f "$exe" ] || cmake --build "$build" --target config_bench -j2 >/dev/null
"$build/wine-emulator" "$exe" "$iterations" 2>/dev/null | tr -d '\r'
