#!/usr/bin/env bash
# End to end on a Wine machine: a copy of the desktop application running outside the product
# folders and holding the single-instance mutex is listed but never killed; every pass waits
# 1500 ms for the mutex, and the sequence fails with "eski surecler kapanmadi" after writing
# the summary once.
source "$(dirname "$0")/stop_lib.sh"
stop_setup stop-outside
install_programs
mkdir -p "$C/old"
cp "$STANDINS/Korvanta.exe" "$C/old/Korvanta.exe"

knobs 'app.ignore_shutdown=1\n'
: >"$EVENTS"
start_bg 'C:\old\Korvanta.exe'
wait_event '^app pid=[0-9]+ waiting for shutdown event$' || true
copy=$(sed -nE 's/^app pid=([0-9]+) waiting for shutdown event$/\1/p' "$EVENTS" | head -1)
check "the copy holds the mutex" "HELD" "$(tool probe-mutex "$MUTEX")"

run_probe stop
check "result" "result=ERROR text=eski surecler kapanmadi" "$(echo "$OUT" | head -1)"
check "exit code" "1" "$RC"
check "listed in the snapshots" "2" \
  "$(count_matching "^\[SETUP PROCESS\] name=Korvanta.exe pid=$copy session_id=[0-9]+ elevated/system=[A-Za-z0-9?]+ path=C:\\\\old\\\\Korvanta.exe$")"
check "never killed" "0" "$(count_matching "^\[SETUP\] pid=$copy ")"
check "not a product process" "[SETUP] ui_pids_before=[]" "$(grep -F '[SETUP] ui_pids_before=' "$SETUP_LOG")"
check "three passes" "[SETUP] retry=1 remaining_rm=0 foreign=0
[SETUP] retry=2 remaining_rm=0 foreign=0
[SETUP] retry=3 remaining_rm=0 foreign=0" "$(grep -E '^\[SETUP\] retry=' "$SETUP_LOG")"
check "mutex waited for in each pass and at the end" "4" \
  "$(count_lines '[SETUP] single_instance_mutex=STILL_HELD')"
check "close failure block lists no product process" "[SETUP CLOSE FAILURE] remaining_processes:
INSTALL SHUTDOWN SUMMARY" \
  "$(sed -n '/^\[SETUP CLOSE FAILURE\]/,/^INSTALL SHUTDOWN SUMMARY$/p' "$SETUP_LOG" | grep -Ev '^\[SETUP( LOCK TEST)?\] ')"
check "one summary" "1" "$(count_lines 'INSTALL SHUTDOWN SUMMARY')"
check "summary ends" "replace_started=NO" "$(summary | tail -1)"
check "still running" "[$copy]" "$(tool pids Korvanta.exe)"
elapsed=$(echo "$OUT" | sed -nE 's/^elapsed_ms=([0-9]+)$/\1/p')
echo "   elapsed ${elapsed} ms (2000 grace + 4 x 1500 mutex + 3 x 400 pauses = 9200 at least)"
check "took at least the bounds" "yes" "$([ "$elapsed" -ge 9200 ] && echo yes || echo no)"
tool kill Korvanta.exe >/dev/null || true
