#!/usr/bin/env bash
# CTest's emulator for the unit-test executables: runs a Windows program under Wine in the
# build's shared unit-test prefix, kept warm by a persistent wineserver (a cold start costs
# seconds per test). Usage: wine-unit.sh <wine-root> <program.exe> [args...]
set -euo pipefail
export KORVANTA_WINE_ROOT="$1"
shift
source "$(dirname "$0")/prefix.sh"

prefix="$KORVANTA_WINE_ROOT/unit"
mkdir -p "$KORVANTA_WINE_ROOT"
(
  flock 9
  if [ ! -d "$prefix" ]; then
    korvanta_ensure_template
    cp -a "$KORVANTA_WINE_ROOT/template" "$prefix"
    rm -f "$prefix/$KORVANTA_TEMPLATE_READY"
  fi
  # One persistent server for the whole run: the first test starts it, the others find it.
  WINEPREFIX="$prefix" korvanta_start_server 9>&- || true
) 9>"$KORVANTA_WINE_ROOT/unit.lock"

export WINEPREFIX="$prefix"
# Wine's own error lines stay on (the harness default silences every channel): when a program
# never gets to run they are the only account of why.
export WINEDEBUG=-all,err+all

# A test program always prints something (GoogleTest starts with the list it runs). A run that
# printed nothing and failed never got as far as the program's main, or lost its output inside
# Wine; that is said on stderr and the program is run once more. Any other result, a failing
# test included, stands as it is.
out="$(mktemp "$KORVANTA_WINE_ROOT/unit-out.XXXXXX")"
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  set +e
  wine "$@" | tee "$out"
  rc=${PIPESTATUS[0]}
  set -e
  if [ "$rc" -eq 0 ] || [ -s "$out" ]; then break; fi
  echo "wine-unit: $(basename "$1") printed nothing and exited with $rc (attempt $attempt)" >&2
done
exit "$rc"
