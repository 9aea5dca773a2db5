#!/usr/bin/env bash
# The installer's download size: KorvantaSetup.exe's bytes, the embedded payload (the three
# programs and the logo), the installer's own weight beyond them (goal: <= 2.0 MB), its sections,
# and the largest contributors by library and by object file. The contributors come from the
# linker map of a relink of the installer (the build's own link command, output to a temporary
# folder), so the build itself is left as it is.
# Then the download with the realistic payload (bench/realistic_build.sh: the stand-ins padded
# to the product's sizes with real Windows code, packed as a release packs them) beside
# `gzip -9`, `xz -9e` and `zstd -19` of the same three programs, and the time the packing adds
# to a build. Goals: the packed payload <= 1.10 x `xz -9e` of the three programs as one stream
# (the installer's own weight beyond payload and logo, <= 2.0 MB, comes on top); packing adds
# <= 60 s to a build.
# Usage: bench/size.sh [build-dir] [top N]   (build-dir defaults to build/windows)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/windows}" && pwd)"
top="${2:-15}"
cmake --build "$build" --target KorvantaSetup -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The last command ninja runs for the target is the link (": && g++ ... && <post-build> && :");
# relink with a map into $work, without the post-build steps, which act on the build's file.
link=$(cd "$build" && ninja -t commands KorvantaSetup | tail -n 1)
case "$link" in *" -o KorvantaSetup.exe "*) ;; *) echo "no link command found: $link" >&2; exit 2;; esac
link="${link#: && }"
link="${link%% && *}"
link="${link/ -o KorvantaSetup.exe / -o $work/KorvantaSetup.exe -Wl,-Map=$work/KorvantaSetup.map }"
(cd "$build" && eval "$link")
# The build also points the delay-load directory at its descriptors after the link.
/usr/bin/python3 "$root/cmake/pe_delay_directory.py" "$work/KorvantaSetup.exe" >/dev/null
cmp -s "$work/KorvantaSetup.exe" "$build/KorvantaSetup.exe" ||
  echo "note: the relinked installer differs from the build's: the figures below may not be its own"
/usr/bin/python3 "$root/bench/size_report.py" "$build/KorvantaSetup.exe" "$work/KorvantaSetup.map" "$top"
cp "$work/KorvantaSetup.map" "$build/KorvantaSetup.size.map"

echo
echo "== download with the realistic payload =="
rbuild=$("$root/bench/realistic_build.sh" KorvantaSetup)
payload="$rbuild/payload"
programs=("$payload/Korvanta.exe" "$payload/KorvantaService.exe" "$payload/KorvantaAgent.exe")
cat "${programs[@]}" >"$work/programs.bin"
raw=$(stat -c %s "$work/programs.bin")
packed=$(stat -c %s "$rbuild/payload/korvanta_payload/payload.xz")
logo=$(stat -c %s "$root/payload/logo/korvanta-logo.jpg")
installer=$(stat -c %s "$rbuild/KorvantaSetup.exe")
own=$((installer - packed - logo))
sum_of() { local total=0 f; for f in "${programs[@]}"; do total=$((total + $("$@" <"$f" | wc -c))); done; echo "$total"; }
xz_solid=$(xz -9e -T1 -c <"$work/programs.bin" | wc -c)
printf '%-52s %12s %8s\n' "" bytes "of raw"
row() { printf '%-52s %12s %7.1f%%\n' "$1" "$2" "$(echo "100 * $2 / $raw" | bc -l)"; }
row "the three programs" "$raw"
row "gzip -9 (one stream)" "$(gzip -9 -c <"$work/programs.bin" | wc -c)"
row "zstd -19 (one stream)" "$(zstd -19 -q -c <"$work/programs.bin" | wc -c)"
row "xz -9e (one stream)" "$xz_solid"
row "xz -9e (each program alone, summed)" "$(sum_of xz -9e -T1 -c)"
row "embedded packed stream (payload_pack.py)" "$packed"
row "KorvantaSetup.exe" "$installer"
echo "logo $logo bytes; the installer's own weight beyond packed payload and logo: $own bytes"
awk -v p="$packed" -v x="$xz_solid" -v o="$own" 'BEGIN {
  printf "packed / xz -9e: %.3f (goal <= 1.10): %s; own weight %.2f MB (goal <= 2.0 MB): %s\n",
         p / x, (p <= 1.1 * x ? "MET" : "NOT MET"), o / 1e6, (o <= 2000000 ? "MET" : "NOT MET")
}'
# What packing adds to a build: the packing step alone, and a rebuild after a payload change.
start=$(date +%s%N)
/usr/bin/python3 "$root/cmake/payload_pack.py" "$work/pack" "$root/payload/logo/korvanta-logo.jpg" "${programs[@]}"
pack_ms=$((($(date +%s%N) - start) / 1000000))
touch "${programs[0]}"
start=$(date +%s%N)
cmake --build "$rbuild" --target KorvantaSetup >/dev/null
rebuild_ms=$((($(date +%s%N) - start) / 1000000))
echo "packing: $pack_ms ms; rebuild of the installer after a payload change: $rebuild_ms ms (goal: packing <= 60000 ms): $([ "$pack_ms" -le 60000 ] && echo MET || echo "NOT MET")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
