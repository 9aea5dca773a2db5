#!/usr/bin/env bash
# Benchmark: stage_payload_file (write, FlushFileBuffers, size check) of a 30 MB payload
# under Wine, beside `dd conv=fsync` writing the same bytes to the same file system in the
# same run. Each round times the staging call alone (files_probe measures inside the
# process, so Wine start-up is excluded) and one dd; rounds alternate to share disk noise.
# Goal: staging throughput >= 0.9 x dd.
# Usage: bench/staging.sh [build-dir] [rounds]   (build-dir defaults to build/windows; needs
#        its files_probe target built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/windows}" && pwd)"
rounds="${2:-9}"
probe="$build/setup/src/guncelle/files_probe.exe"
[ -f "$probe" ] || { echo "build files_probe first: $probe missing" >&2; exit 2; }
export KORVANTA_WINE_ROOT="$build/wine"
source "$root/tests/harness/prefix.sh"

name=bench-staging
prefix=$(korvanta_new_prefix "$name")
trap 'korvanta_drop_prefix "$name"' EXIT
export WINEPREFIX="$prefix"
korvanta_start_server

bench="$prefix/drive_c/bench"
mkdir -p "$bench/.update" "$bench/dd"
cp "$probe" "$bench/files_probe.exe"
size=$((30 * 1024 * 1024))
head -c "$size" /dev/urandom >"$bench/payload.bin"
# Warm: the probe's first start and the source in the page cache.
wine 'C:\bench\files_probe.exe' 'C:\bench\setup.log' stage 'C:\bench\.update' Korvanta.exe \
  'C:\bench\payload.bin' >/dev/null 2>&1

mbps() { awk -v b="$size" -v us="$1" 'BEGIN { printf "%.1f", b / 1048576 / (us / 1e6) }'; }

stage_rates=() dd_rates=()
printf '%-6s %14s %14s\n' round "staging MB/s" "dd MB/s"
for ((i = 1; i <= rounds; i++)); do
  out=$(wine 'C:\bench\files_probe.exe' 'C:\bench\setup.log' stage 'C:\bench\.update' \
    Korvanta.exe 'C:\bench\payload.bin' 2>/dev/null | tr -d '\r')
  stage_us=$(sed -n 's/^stage_us=\([0-9]*\) bytes=.*/\1/p' <<<"$out")
  [ -n "$stage_us" ] || { echo "staging failed: $out" >&2; exit 1; }
  [ "$(stat -c %s "$bench/.update/Korvanta.exe")" -eq "$size" ] || { echo "wrong size" >&2; exit 1; }
  start=$(date +%s%N)
  dd if="$bench/payload.bin" of="$bench/dd/Korvanta.exe" bs=1M conv=fsync status=none
  dd_us=$((($(date +%s%N) - start) / 1000))
  stage_rates+=("$(mbps "$stage_us")") dd_rates+=("$(mbps "$dd_us")")
  printf '%-6s %14s %14s\n' "$i" "${stage_rates[-1]}" "${dd_rates[-1]}"
done

median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
best() { printf '%s\n' "$@" | sort -g | tail -1; }
stage_median=$(median "${stage_rates[@]}") dd_median=$(median "${dd_rates[@]}")
stage_best=$(best "${stage_rates[@]}") dd_best=$(best "${dd_rates[@]}")
printf '%-6s %14s %14s\n' median "$stage_median" "$dd_median" best "$stage_best" "$dd_best"
# The median is the verdict; the best rounds show the two without the machine's other load.
awk -v s="$stage_median" -v d="$dd_median" -v sb="$stage_best" -v db="$dd_best" 'BEGIN {
  r = s / d
  printf "ratio staging/dd: median %.2f, best %.2f (goal >= 0.90 on the median): %s\n", r, sb / db,
         (r >= 0.9 ? "MET" : "NOT MET")
}'
wineserver -k 2>/dev/null || true
