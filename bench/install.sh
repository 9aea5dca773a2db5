#!/usr/bin/env bash
# Benchmark: a silent first install and a silent reinstall over the running stand-in product,
# with the realistic ~30 MB payload (bench/realistic_build.sh: the stand-ins padded to the
# product's sizes with real Windows code, packed as a release packs them), on a Wine machine of
# its own. Printed beside a reference from the same run that does the irreducible work with
# plain tools: copy + sync of the four files the installer writes (three programs and the
# installer copy), the service program's own registration run, the wait for the agent to
# appear, and the system's `reg` run that reads MachineGuid (a first install's configuration
# needs it).
# The installer also sleeps where it must: the desktop application's 2000 ms grace period, in
# the stop sequence and again before the launch. Goals: time beyond those sleeps <= 1.3 x the
# reference + 0.2 s (one agent poll); peak memory <= a minimal program that reads the same
# 30 MB once + 16 MB (the payload is streamed from the image, never copied to the heap).
# Usage: bench/install.sh [rounds]   (builds build/bench-realistic)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-3}"
build=$("$root/bench/realistic_build.sh" KorvantaSetup standin_tool)
pad="$build/payload"
x86_64-w64-mingw32-gcc -O2 -municode -o "$build/read_once.exe" "$root/bench/read_once.c"
setup_exe="$build/KorvantaSetup.exe"
echo "installer: $(stat -c %s "$setup_exe") bytes, payload $(( $(stat -c %s "$pad/Korvanta.exe") + $(stat -c %s "$pad/KorvantaService.exe") + $(stat -c %s "$pad/KorvantaAgent.exe") )) bytes"

export KORVANTA_WINE_ROOT="$build/wine"
source "$root/tests/harness/prefix.sh"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
MANDATED_MS=4000  # two 2000 ms grace periods

# run_peak <program> [args]: runs a Windows program, sets ELAPSED_MS and PEAK_KB (the highest
# resident set the process reached, sampled from /proc every 10 ms).
run_peak() {
  local start pid peak=0 hwm
  start=$(now_ms)
  wine "$@" </dev/null >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    sleep 0.01
  done
  wait "$pid" || { echo "$* failed" >&2; return 1; }
  ELAPSED_MS=$(( $(now_ms) - start )) PEAK_KB=$peak
}

machine() {  # machine <name>: a fresh machine with one persistent wineserver
  NAME="$1-$$"
  export WINEPREFIX
  WINEPREFIX=$(korvanta_new_prefix "$NAME")
  korvanta_start_server
  C="$WINEPREFIX/drive_c"
  mkdir -p "$C/bench"
  cp "$setup_exe" "$C/bench/KorvantaSetup.exe"
  cp "$build/standins/tool/standin_tool.exe" "$build/read_once.exe" "$C/bench/"
  cat "$pad/Korvanta.exe" "$pad/KorvantaService.exe" "$pad/KorvantaAgent.exe" >"$C/bench/programs.bin"
}
drop() { korvanta_drop_prefix "$NAME"; }
trap '[ -n "${NAME:-}" ] && drop' EXIT

reference() {  # the irreducible work, with plain tools, on a fresh machine
  machine bench-ref
  local dir="$C/Program Files/Korvanta" start
  start=$(now_ms)
  mkdir -p "$dir"
  cp "$pad/Korvanta.exe" "$pad/KorvantaService.exe" "$pad/KorvantaAgent.exe" "$setup_exe" "$dir/"
  sync -f "$dir/Korvanta.exe"
  wine 'C:\Program Files\Korvanta\KorvantaService.exe' --install-elevated --source \
    'C:\Program Files\Korvanta\KorvantaService.exe' </dev/null >/dev/null 2>&1
  wine 'C:\bench\standin_tool.exe' wait-process KorvantaAgent.exe present 10000 </dev/null >/dev/null 2>&1
  wine reg query 'HKLM\SOFTWARE\Microsoft\Cryptography' /v MachineGuid </dev/null >/dev/null 2>&1
  REF_MS=$(( $(now_ms) - start ))
  drop
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
first=() again=() refs=() peaks=() minimal=()
printf '%-6s %12s %12s %12s %14s %14s\n' round "first ms" "reinstall ms" "reference ms" "peak MB setup" "peak MB read"
for ((i = 1; i <= rounds; i++)); do
  reference
  machine bench-install
  run_peak 'C:\bench\KorvantaSetup.exe' --sessiz
  first+=("$ELAPSED_MS"); peak=$PEAK_KB
  run_peak 'C:\bench\KorvantaSetup.exe' --sessiz
  again+=("$ELAPSED_MS"); [ "$PEAK_KB" -gt "$peak" ] && peak=$PEAK_KB
  # The reference reads the 30 MB of programs the installer carries, not the (smaller) packed
  # installer: the budget stays the one of an unpacked payload.
  run_peak 'C:\bench\read_once.exe' 'C:\bench\programs.bin'
  peaks+=("$peak"); minimal+=("$PEAK_KB"); refs+=("$REF_MS")
  drop
  printf '%-6s %12s %12s %12s %14s %14s\n' "$i" "${first[-1]}" "${again[-1]}" "$REF_MS" \
    "$((peak / 1024))" "$((PEAK_KB / 1024))"
done

awk -v f="$(median "${first[@]}")" -v a="$(median "${again[@]}")" -v r="$(median "${refs[@]}")" \
    -v p="$(median "${peaks[@]}")" -v m="$(median "${minimal[@]}")" -v s="$MANDATED_MS" 'BEGIN {
  goal = 1.3 * r + 200
  printf "medians: first install %d ms, reinstall %d ms, mandated sleeps %d ms, reference %d ms\n", f, a, s, r
  printf "beyond the sleeps: first %d ms (%.2fx reference), reinstall %d ms (%.2fx); goal <= %d ms: %s\n",
         f - s, (f - s) / r, a - s, (a - s) / r, goal, (f - s <= goal && a - s <= goal) ? "MET" : "NOT MET"
  printf "peak memory: installer %.1f MB, minimal reader %.1f MB; goal <= %.1f MB: %s\n",
         p / 1024, m / 1024, m / 1024 + 16, (p <= m + 16 * 1024) ? "MET" : "NOT MET"
}'
