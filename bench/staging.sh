#!/usr/bin/env bash
# Benchmark: stage_payload_file (write, FlushFileBuffers, size check) under Wine, beside
# `dd conv=fsync` writing the same bytes to the same file system in the same run, two ways:
#  - raw: 30 MB of random bytes staged as they are (the write path alone; random bytes are the
#    worst case for everything else). Goal: staging >= 0.9 x dd.
#  - packed: the realistic payload (bench/realistic_payload.sh: the stand-ins padded to the
#    product's sizes with real Windows code, 30.5 MB) packed as the build packs it
#    (cmake/payload_pack.py), decoded while it is staged and checked against its SHA-256, beside
#    dd of the decoded bytes. Goal: staging >= 1.0 x dd.
# Each round times the staging call alone (files_probe measures inside the process, so Wine
# start-up is excluded) and one dd each; rounds alternate to share disk noise.
# Usage: bench/staging.sh [build-dir] [rounds]   (build-dir defaults to build/windows; needs
#        its files_probe and stand-in targets built)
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
# The realistic payload as one program, packed with the build's own xz options.
"$root/bench/realistic_payload.sh" "$build/standins" "$build/bench-realistic" >/dev/null
(cd "$build/bench-realistic" && cat Korvanta.exe KorvantaService.exe KorvantaAgent.exe) >"$bench/real.bin"
real_size=$(stat -c %s "$bench/real.bin")
real_sha=$(sha256sum <"$bench/real.bin" | cut -c1-64)
read -ra xz_options < <(cd "$root/cmake" && /usr/bin/python3 -c 'import payload_pack; print(" ".join(payload_pack.XZ))')
"${xz_options[@]}" <"$bench/real.bin" >"$bench/real.xz"
echo "packed: $real_size bytes -> $(stat -c %s "$bench/real.xz") bytes (${xz_options[*]})"
# Warm: the probe's first start and the sources in the page cache.
wine 'C:\bench\files_probe.exe' 'C:\bench\setup.log' stage 'C:\bench\.update' Korvanta.exe \
  'C:\bench\payload.bin' >/dev/null 2>&1
cat "$bench/real.bin" "$bench/real.xz" >/dev/null

mbps() { awk -v b="${2:-$size}" -v us="$1" 'BEGIN { printf "%.1f", b / 1048576 / (us / 1e6) }'; }

stage_rates=() dd_rates=() packed_rates=() dd_real_rates=()
printf '%-6s %14s %14s %16s %14s\n' round "staging MB/s" "dd MB/s" "packed MB/s" "dd real MB/s"
for ((i = 1; i <= rounds; i++)); do
  out=$(wine 'C:\bench\files_probe.exe' 'C:\bench\setup.log' stage 'C:\bench\.update' \
    Korvanta.exe 'C:\bench\payload.bin' 2>/dev/null | tr -d '\r')
  stage_us=$(sed -n 's/^stage_us=\([0-9]*\) bytes=.*/\1/p' <<<"$out")
  [ -n "$stage_us" ] || { echo "staging failed: $out" >&2; exit 1; }
  [ "$(stat -c %s "$bench/.update/Korvanta.exe")" -eq "$size" ] || { echo "wrong size" >&2; exit 1; }
  start=$(date +%s%N)
  dd if="$bench/payload.bin" of="$bench/dd/Korvanta.exe" bs=1M conv=fsync status=none
  dd_us=$((($(date +%s%N) - start) / 1000))
  out=$(wine 'C:\bench\files_probe.exe' 'C:\bench\setup.log' stage-packed 'C:\bench\.update' \
    Korvanta.exe 'C:\bench\real.xz' "$real_size" "$real_sha" 2>/dev/null | tr -d '\r')
  packed_us=$(sed -n 's/^stage_us=\([0-9]*\) bytes=.*/\1/p' <<<"$out")
  [ -n "$packed_us" ] || { echo "packed staging failed: $out" >&2; exit 1; }
  cmp -s "$bench/.update/Korvanta.exe" "$bench/real.bin" || { echo "packed staging wrote other bytes" >&2; exit 1; }
  start=$(date +%s%N)
  dd if="$bench/real.bin" of="$bench/dd/Korvanta.exe" bs=1M conv=fsync status=none
  dd_real_us=$((($(date +%s%N) - start) / 1000))
  stage_rates+=("$(mbps "$stage_us")") dd_rates+=("$(mbps "$dd_us")")
  packed_rates+=("$(mbps "$packed_us" "$real_size")") dd_real_rates+=("$(mbps "$dd_real_us" "$real_size")")
  printf '%-6s %14s %14s %16s %14s\n' "$i" "${stage_rates[-1]}" "${dd_rates[-1]}" \
    "${packed_rates[-1]}" "${dd_real_rates[-1]}"
done

median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
best() { printf '%s\n' "$@" | sort -g | tail -1; }
stage_median=$(median "${stage_rates[@]}") dd_median=$(median "${dd_rates[@]}")
stage_best=$(best "${stage_rates[@]}") dd_best=$(best "${dd_rates[@]}")
packed_median=$(median "${packed_rates[@]}") dd_real_median=$(median "${dd_real_rates[@]}")
packed_best=$(best "${packed_rates[@]}") dd_real_best=$(best "${dd_real_rates[@]}")
printf '%-6s %14s %14s %16s %14s\n' median "$stage_median" "$dd_median" "$packed_median" "$dd_real_median" \
  best "$stage_best" "$dd_best" "$packed_best" "$dd_real_best"
# The median is the verdict; the best rounds show the two without the machine's other load.
awk -v s="$stage_median" -v d="$dd_median" -v sb="$stage_best" -v db="$dd_best" 'BEGIN {
  r = s / d
  printf "ratio staging/dd: median %.2f, best %.2f (goal >= 0.90 on the median): %s\n", r, sb / db,
         (r >= 0.9 ? "MET" : "NOT MET")
}'
awk -v s="$packed_median" -v d="$dd_real_median" -v sb="$packed_best" -v db="$dd_real_best" 'BEGIN {
  r = s / d
  printf "ratio packed staging/dd of the decoded bytes: median %.2f, best %.2f (goal >= 1.00 on the median): %s\n",
         r, sb / db, (r >= 1.0 ? "MET" : "NOT MET")
}'
wineserver -k 2>/dev/null || true
