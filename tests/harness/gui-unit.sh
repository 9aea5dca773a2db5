#!/usr/bin/env bash
# Runs a unit-test program that opens real windows: a private X display and a Wine machine of
# its own (the shared unit-test prefix's server runs without a display), both dropped at the
# end. Usage: gui-unit.sh <wine-root> <name> <program.exe> [args...]
set -euo pipefail
export KORVANTA_WINE_ROOT="$1"
name="$2"
shift 2
source "$(dirname "$0")/prefix.sh"
source "$(dirname "$0")/xvfb.sh"

cleanup() {
  korvanta_drop_prefix "$name"
  korvanta_stop_xvfb
}
trap cleanup EXIT
# The display first: the machine's desktop process binds to the display it starts with.
korvanta_start_xvfb 1280x800x24
export WINEPREFIX="$(korvanta_new_prefix "$name")"
korvanta_start_server || true
export WINEDEBUG=-all,err+all
set +e
wine "$@"
rc=$?
set -e
exit "$rc"
