#!/usr/bin/env bash
# Screenshots of every screen of the installer window, taken from the built KorvantaSetup.exe on
# a throwaway Wine machine under Xvfb, into docs/screens/: a failed install, the progress of a
# first install, the device form (empty and with a validation message), saving, the saved
# identity offered by a second install, and keeping it.
# Usage: docs/screenshots.sh [build folder]   (default: build/windows; needs a full build)
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/windows}"
set -- "$build/KorvantaSetup.exe" "$build/wine" "$build/standins" "$root/docs/screens"
source "$root/tests/e2e/window_lib.sh"
require_install_flow
window_machine screenshots persistent

# A failed install: the service program refuses to register.
knobs "service.register_exit=1\n"
window_start
wait_colour "the failure screen" 16 132 408 120 "$ERROR" 100
sleep 0.5
shot "$OUT/failed.png"
click 220 438
window_wait_exit 30
knobs ""

# A first install: progress with the files step done, then the device form.
window_start
wait_colour "the first step finished" 30 160 12 12 "$DONE" 20
cp "$WINEPREFIX/live.png" "$OUT/progress.png"
wait_colour "the device form" 16 164 408 1 "$ACCENT" 200
sleep 0.5
shot "$OUT/form.png"
click 220 182
xdotool key --window "$WINDOW" ctrl+a BackSpace
type_text "Ofis bilgisayarı"
for field in 250 318; do click 220 "$field"; type_text "abc"; done
click 220 438
shot "$OUT/form-error.png"
for field in 250 318; do
  click 220 "$field"
  xdotool key --window "$WINDOW" ctrl+a BackSpace
  type_text "gizli-sifre"
done
click 220 438
sleep 0.2
shot "$OUT/busy-saving.png"
window_wait_exit 90
[ "$RC" -eq 0 ] || fail "the first install ended with $RC"

# A second install offers the saved identity; keeping it.
window_start
wait_colour "the saved identity screen" 16 264 408 1 "$BORDER" 200
sleep 0.5
shot "$OUT/saved-identity.png"
click 220 326
sleep 0.2
shot "$OUT/busy-keeping.png"
window_wait_exit 90
[ "$RC" -eq 0 ] || fail "the second install ended with $RC"
ls -1 "$OUT"
