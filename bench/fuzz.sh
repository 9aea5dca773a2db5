#!/usr/bin/env bash
# Builds the native libFuzzer targets (common/fuzz: clang, ASan + UBSan) and runs each for a
# fixed number of executions from its seed corpus, printing runs, coverage and time per target.
# New inputs go to a working corpus in the build folder, never into the source tree; a crash
# leaves its input in <build>/artifacts and makes the script exit non-zero.
# Usage: bench/fuzz.sh [runs per target] [build-dir] [target...]   (defaults: 200000, build/fuzz)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-200000}"
build="${2:-$root/build/fuzz}"
shift $(( $# > 2 ? 2 : $# )) || true
only=("$@")
cxx="${CXX:-$(command -v clang++-16 || command -v clang++)}"

cmake -S "$root/common/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 >/dev/null

status=0
mkdir -p "$build/artifacts"
printf '%-18s %10s %8s %8s %8s %s\n' target runs cov ft seconds result
while read -r target corpus; do
  [ -n "$target" ] || continue
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $target "* ]]; then continue; fi
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/$target.log"
  start=$(date +%s.%N)
  result=ok
  "$build/$target" -runs="$runs" -max_len=4096 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$work" ${corpus:+"$corpus"} >"$log" 2>&1 || {
    result="CRASH (see $log)"
    status=1
  }
  end=$(date +%s.%N)
  done_runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || echo "?")
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || echo "?")
  printf '%-18s %10s %8s %8s %8.1f %s\n' "$target" "$done_runs" "$cov" "$ft" \
      "$(echo "$end - $start" | bc)" "$result"
done <"$build/fuzz_targets.txt"
exit $status
