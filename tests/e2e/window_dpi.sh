#!/usr/bin/env bash
# At 144 DPI the window's client area is 660 x 780 and its content scales with it: the logo is
# 108 pixels high and the title sits lower accordingly.
# Usage: window_dpi.sh <KorvantaSetup.exe> <wine root> <standins folder> <screenshot folder>
source "$(dirname "$0")/window_lib.sh"
# A screen tall enough for the scaled window (Wine keeps a window within the screen).
XVFB_SCREEN=1600x1200x24 window_machine window-dpi
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -k; wineserver -w

window_start
sleep 1
shot "$OUT/dpi144.png"
check "client area at 144 DPI" "660x780" "$(identify -format '%wx%h' "$OUT/dpi144.png")"
# The logo s(72) = 108 high from s(24) = 36, the title band s(24) + s(72) + s(8) = 156 to 198.
expect_colour "title text in its scaled band" "$OUT/dpi144.png" 24 156 612 42 "$TEXT" 50
expect_no_colour "nothing between the logo and the title" "$OUT/dpi144.png" 24 145 612 8 "$TEXT"
expect_no_colour "logo ends at 144" "$OUT/dpi144.png" 24 144 612 1 "0a1020"
expect_colour "logo spans 36 to 143" "$OUT/dpi144.png" 276 36 108 108 "0a1020" 100
xdotool key --window "$WINDOW" Escape
window_wait_exit 30
check "exit code after Escape" 0 "$RC"
