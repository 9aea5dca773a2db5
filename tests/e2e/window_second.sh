#!/usr/bin/env bash
# A second interactive installer while the first one's window is open: it opens no window of
# its own, brings the first one forward and exits with 0; the first window stays.
# Usage: window_second.sh <KorvantaSetup.exe> <wine root> <standins folder>
source "$(dirname "$0")/window_lib.sh"
window_machine window-second
knobs "service.register_exit=1\n"  # the first installer stays on its failure screen

window_start
first="$WINDOW"
first_pid="$SETUP_PID"
# Something else takes the focus first.
wine notepad </dev/null >/dev/null 2>&1 &
notepad_pid=$!
other=$(korvanta_wait_window "Untitled - Notepad" 60) || fail "no notepad window"
sleep 1
before=$(tool foreground)
set +e
timeout 60 wine "$SETUP_EXE" </dev/null >/dev/null 2>&1
second_rc=$?
set -e
check "second installer exit code" 0 "$second_rc"
check "one installer window" 1 "$(xdotool search --onlyvisible --name "^$WINDOW_TITLE\$" | wc -l)"
kill -0 "$first_pid" && check "first installer still running" yes yes || check "first installer still running" yes no
check "notepad was in the foreground before" "Untitled - Notepad" "$before"
check "first installer brought to the foreground" "$WINDOW_TITLE" "$(tool foreground)"
kill "$notepad_pid" 2>/dev/null || true
xdotool key --window "$first" Escape
SETUP_PID="$first_pid"
window_wait_exit 30
check "first installer exit code after Escape" 0 "$RC"

# An installer that still holds the mutex but has no window (closed, finishing its step): the
# next one says so in a box captioned "Korvanta" instead of leaving silently, and exits 0 once
# the box is closed.
tool hold-mutex 'Local\KorvantaSetup' 60000 >/dev/null 2>&1 &
holder=$!
sleep 2
wine "$SETUP_EXE" </dev/null >/dev/null 2>&1 &
SETUP_PID=$!
box=$(korvanta_wait_window "Korvanta" 60) || fail "no box captioned Korvanta appeared"
check "no installer window while the other one finishes" 0 \
  "$(xdotool search --onlyvisible --name "^$WINDOW_TITLE\$" | wc -l)"
WINDOW="$box"
shot "$OUT/still-finishing.png"
xdotool key --window "$box" Return
window_wait_exit 30
check "exit code after the box" 0 "$RC"
kill "$holder" 2>/dev/null || true
