#!/usr/bin/env bash
# A failing install in the window: the service program refuses to register (stand-in knob), the
# window shows "Kurulum tamamlanamadı" with the user's message in the error colour and the one
# button "Kapat", the log has the failure chain, and "Kapat" ends the installer with 0.
# Usage: window_failed.sh <KorvantaSetup.exe> <wine root> <standins folder> <screenshot folder>
source "$(dirname "$0")/window_lib.sh"
window_machine window-failed persistent
knobs "service.register_exit=1\n"

window_start
wait_colour "the failure screen's message" 16 132 408 120 "$ERROR" 100 120
sleep 0.5
shot "$OUT/failed.png"
expect_colour "'Kapat' button frame across the content width" "$OUT/failed.png" 16 420 408 1 "$BORDER" 380
expect_no_colour "no progress card any more" "$OUT/failed.png" 30 160 12 100 "$ACCENT"
expect_no_colour "no edit frames" "$OUT/failed.png" 16 300 408 36 "$BORDER"
log="$(setup_log_file)"
hata=$(grep -c "^\[SETUP\] hata=" "$log" || true)
check "one failure line in the log" 1 "$hata"
if install_flow_ready; then
  grep -q "^\[SETUP\] hata=.*hizmet" "$log" && check "failure line names the service" yes yes ||
    check "failure line names the service" yes "$(grep '^\[SETUP\] hata=' "$log")"
fi
click 220 438
window_wait_exit 30
check "exit code after 'Kapat'" 0 "$RC"
