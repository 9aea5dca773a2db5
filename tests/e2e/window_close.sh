#!/usr/bin/env bash
# Closing the window while the install runs: the installer ends with 0 once the install has
# reached its next step boundary, logs no failure for the cancellation, and leaves no program
# file half written (each one present is the embedded program, byte for byte).
# Usage: window_close.sh <KorvantaSetup.exe> <wine root> <standins folder>
source "$(dirname "$0")/window_lib.sh"
require_install_flow
window_machine window-close persistent

window_start
# Close as soon as the first program file shows up (staged or installed): the install is then
# writing the product's files.
deadline=$((SECONDS + 60))
until compgen -G "$INSTALL_DIR/.update/*.exe" >/dev/null || compgen -G "$INSTALL_DIR/*.exe" >/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "no program file was written within 60 s"
  sleep 0.05
done
xdotool key --window "$WINDOW" alt+F4
window_wait_exit 120
check "exit code after closing during the install" 0 "$RC"
window_gone && check "window gone" yes yes || check "window gone" yes no
log="$(setup_log_file)"
if [ -f "$log" ]; then
  check "no failure line for the cancellation" 0 "$(grep -c '^\[SETUP\] hata=' "$log" || true)"
fi
for program in Korvanta.exe KorvantaService.exe KorvantaAgent.exe; do
  for installed in "$INSTALL_DIR/$program" "$INSTALL_DIR/.update/$program"; do
    if [ -e "$installed" ]; then
      cmp -s "$installed" "$STANDINS/$program" && check "$installed whole" yes yes ||
        check "$installed whole" yes "differs from the payload ($(stat -c %s "$installed") bytes)"
    fi
  done
done
