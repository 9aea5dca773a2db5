#!/usr/bin/env bash
# Benchmark: time from process start to the first painted frame of the installer window, beside
# a minimal Win32 program (bench/first_paint_minimal.cpp: same window size, style, position and
# background, nothing else) measured in the same run on the same Wine machine and X display.
# A probe (bench/first_paint_probe.c) starts the program and polls one pixel of the window's
# client area every millisecond until it shows the window background. Runs alternate between the
# two programs; each installer is killed once measured (its install has barely begun). Goal:
# installer <= 1.1 x the minimal program.
# Usage: bench/first_paint.sh [build folder] [runs]   (default build/windows, 10 runs each)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build/windows}")"
runs="${2:-10}"
export KORVANTA_WINE_ROOT="$build/wine"
source "$root/tests/harness/prefix.sh"
source "$root/tests/harness/xvfb.sh"

work="$(mktemp -d)"
name="first-paint-$$"
cleanup() {
  korvanta_stop_xvfb
  korvanta_drop_prefix "$name"
  rm -rf "$work"
}
trap cleanup EXIT

gcc -O2 -o "$work/probe" "$root/bench/first_paint_probe.c" -lX11
x86_64-w64-mingw32-g++-posix -O2 -static -municode -mwindows -o "$work/minimal.exe" \
  "$root/bench/first_paint_minimal.cpp"
cp "$build/KorvantaSetup.exe" "$work/"

korvanta_start_xvfb 1280x800x24
export WINEPREFIX
WINEPREFIX="$(korvanta_new_prefix "$name")"
korvanta_start_server || true

# Client area 440 x 520 centred on 1280 x 800 lands at (420, 149); (440, 169) is background in
# both windows, above the installer's logo.
probe() {
  local out ms pid
  out=$("$work/probe" 440 169 e8eef6 wine "$1")
  read -r ms pid <<<"$out"
  kill -9 "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  sleep 0.5  # the machine settles (the killed installer's mutex and window go)
  [ "$ms" != timeout ] || { echo "no painted frame from $1" >&2; exit 1; }
  echo "$ms"
}

# One warm-up each (first starts load Wine's DLLs from disk).
probe "$work/minimal.exe" >/dev/null
probe "$work/KorvantaSetup.exe" >/dev/null
minimal=()
setup=()
for ((i = 0; i < runs; i++)); do
  minimal+=("$(probe "$work/minimal.exe")")
  setup+=("$(probe "$work/KorvantaSetup.exe")")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
m=$(median "${minimal[@]}")
s=$(median "${setup[@]}")
echo "first painted frame, ms from process start ($runs runs each, Wine $(wine --version), Xvfb)"
echo "  minimal Win32 window:  median $m   runs: ${minimal[*]}"
echo "  KorvantaSetup.exe:     median $s   runs: ${setup[*]}"
awk -v s="$s" -v m="$m" 'BEGIN {printf "  ratio installer / minimal: %.2f (goal <= 1.10)\n", s / m}'
