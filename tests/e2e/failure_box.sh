#!/usr/bin/env bash
# The interactive mode under a real X display. Until the installer window exists it must say
# so in the product's failure box (caption "Korvanta", one OK button) and exit with 2, never
# pretend to install. Leaves a screenshot of the box in the test's folder.
# Usage: failure_box.sh <KorvantaSetup.exe> <wine root> <screenshot.png>
SETUP_EXE="$1"
export KORVANTA_WINE_ROOT="$2"
shot="$3"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../harness/xvfb.sh"

E2E_AT_EXIT=korvanta_stop_xvfb
setup_machine failure-box
korvanta_start_xvfb

wine "$SETUP_EXE" </dev/null >/dev/null 2>&1 &
setup_pid=$!
window=$(korvanta_wait_window Korvanta 60) || fail "no window titled Korvanta appeared"
sleep 1
import -window root "$shot"
xdotool key --window "$window" Return
set +e
wait "$setup_pid"
RC=$?
set -e
expect_eq "interactive exit code" 2 "$RC"
[ ! -e "$INSTALL_DIR/Korvanta.exe" ] || fail "something was installed"
echo "failure_box: ok ($shot)"
