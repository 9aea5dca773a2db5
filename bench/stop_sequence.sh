#!/usr/bin/env bash
# Benchmark: stop_running_product on a Wine machine where nothing is installed and nothing
# runs. Its time is the mandated 2000 ms grace period of the desktop application plus the cost
# of the sequence's own work (service manager, process table, Restart Manager, mutex, log);
# goal: that cost <= 100 ms. Printed beside a reference measured in the same run: the wall time
# of starting an empty Windows program (the driver with "noop") under the same wineserver, and
# the cost of each building block.
# Usage: bench/stop_sequence.sh [build-dir] [runs]   (build-dir defaults to build/windows; the
#        stop_probe target is built if missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/windows}" && pwd)"
runs="${2:-7}"
probe="$build/setup/src/guncelle/stop_probe.exe"
[ -f "$probe" ] || cmake --build "$build" --target stop_probe -j2 >/dev/null

export KORVANTA_WINE_ROOT="$build/wine"
source "$root/tests/harness/prefix.sh"
name="bench-stop-$$"
export WINEPREFIX
WINEPREFIX=$(korvanta_new_prefix "$name")
trap 'korvanta_drop_prefix "$name"' EXIT
korvanta_start_server
mkdir -p "$WINEPREFIX/drive_c/probe"
cp "$probe" "$WINEPREFIX/drive_c/probe/stop_probe.exe"
probe_win='C:\probe\stop_probe.exe'
log_win='C:\probe\setup.log'

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Warm-up: first loads of the program and the DLLs it touches.
wine "$probe_win" "$log_win" stop </dev/null >/dev/null 2>&1

starts=() stops=()
for _ in $(seq "$runs"); do
  t0=$(now_ms)
  wine "$probe_win" "$log_win" noop </dev/null >/dev/null 2>&1
  starts+=($(( $(now_ms) - t0 )))
  rm -f "$WINEPREFIX/drive_c/probe/setup.log"
  out=$(wine "$probe_win" "$log_win" stop </dev/null 2>/dev/null | tr -d '\r')
  grep -qx 'result=OK' <<<"$out" || { echo "stop failed: $out" >&2; exit 1; }
  stops+=($(sed -nE 's/^elapsed_ms=([0-9]+)$/\1/p' <<<"$out"))
done
lines=$(wc -l <"$WINEPREFIX/drive_c/probe/setup.log")
start_ms=$(printf '%s\n' "${starts[@]}" | median)
stop_ms=$(printf '%s\n' "${stops[@]}" | median)

echo "stop_running_product, nothing installed or running, $runs runs (median)"
printf '  %-46s %6d ms   (runs: %s)\n' "stop_running_product" "$stop_ms" "${stops[*]}"
printf '  %-46s %6d ms   goal <= 100 ms\n' "  beyond the 2000 ms grace period" "$((stop_ms - 2000))"
printf '  %-46s %6d ms   (runs: %s)\n' "reference: empty program start under wine" "$start_ms" "${starts[*]}"
echo "  log lines written per run: $lines"
echo "building blocks, one call each (mean):"
wine "$probe_win" "$log_win" steps </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^step /  /p'
