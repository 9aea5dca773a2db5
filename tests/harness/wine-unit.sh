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
    rm -f "$prefix/.ready"
  fi
  pid=$(cat "$prefix/.wineserver.pid" 2>/dev/null || true)
  if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
    # One persistent server for the whole run; its system processes are started here with
    # standard handles on /dev/null, so no test's output pipe is held open by them.
    WINEPREFIX="$prefix" setsid wineserver -p </dev/null >/dev/null 2>&1 9>&- &
    echo $! >"$prefix/.wineserver.pid"
    WINEPREFIX="$prefix" wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$KORVANTA_WINE_ROOT/unit.lock"

export WINEPREFIX="$prefix"
exec wine "$@"
