#!/usr/bin/env bash
# The stand-in desktop application under Wine: single-instance mutex, exit on its shutdown
# event, and the app knobs (ignore_shutdown, respawn).
source "$(dirname "$0")/standin_lib.sh"
standin_setup standins-app

phase "holds the mutex, a second copy leaves at once, exits with 0 on Local\\Korvanta.Shutdown"
wine "$APP" --startup </dev/null >/dev/null 2>&1 &
first=$!
check_log "first copy took the mutex" '^app pid=[0-9]+ single instance mutex taken$'
check_log "first copy waits" '^app pid=[0-9]+ waiting for shutdown event$'
check "mutex held" HELD "$(tool probe-mutex "$MUTEX")"
run_rc "$APP"
check "second copy exit code" 0 "$rc"
check_log "second copy saw the holder" 'another instance holds the mutex; exiting$'
check "one copy running" "" "$(tool pids Korvanta.exe | tr -cd ',')"
check "signal" SET "$(tool signal "$APP_EVENT")"
set +e; wait "$first"; first_rc=$?; set -e
check "first copy exit code" 0 "$first_rc"
check_log "first copy logged its exit" '^app pid=[0-9]+ exiting$'
check "mutex free" FREE "$(tool probe-mutex "$MUTEX")"

phase "app.ignore_shutdown"
knobs 'app.ignore_shutdown=1\n'
clear_log
start_bg "$APP"
check_log "waits" 'waiting for shutdown event$'
check "signal" SET "$(tool signal "$APP_EVENT")"
check_log "request seen and ignored" '^app pid=[0-9]+ shutdown ignored$'
tool wait-process Korvanta.exe absent 1500 >/dev/null && gone=yes || gone=no
check "still running" no "$gone"
check "still holds the mutex" HELD "$(tool probe-mutex "$MUTEX")"
tool kill Korvanta.exe >/dev/null

phase "app.respawn=2: two kills bring it back, the third does not"
knobs 'app.respawn=2\n'
clear_log
start_bg "$APP"
check_log "watcher started" '^app pid=[0-9]+ respawn watcher pid=[0-9]+ respawns=2$'
watcher=$(sed -nE 's/^app pid=[0-9]+ respawn watcher pid=([0-9]+) .*/\1/p' "$LOG" | head -1)
app_pid=$(sed -nE 's/^app pid=([0-9]+) respawn watcher .*/\1/p' "$LOG" | head -1)
check "watcher runs under a name outside the product's" \
  "[$watcher]" "$(tool pids "standin-watcher-$app_pid.exe")"
for round in 1 2; do
  killed=$(tool kill Korvanta.exe)
  check_log "respawn $round" "^app-watcher pid=$watcher respawned pid=[0-9]+ after exit_code=1 respawn=$round/2$"
  tool_rc wait-process Korvanta.exe present 5000
  check "running again after kill $round" 0 "$rc"
  now_running=$(tool pids Korvanta.exe)
  check "a new process after kill $round" new "$([ "$now_running" != "$killed" ] && echo new)"
done
check_log "watcher done" "^app-watcher pid=$watcher respawns used up$"
tool kill Korvanta.exe >/dev/null
sleep 1
check "third kill ends it" "[]" "$(tool pids Korvanta.exe)"

phase "app.respawn: the watcher leaves when the application exits normally"
knobs 'app.respawn=3\n'
clear_log
start_bg "$APP"
check_log "watcher started" 'respawn watcher pid=[0-9]+ respawns=3$'
check_log "waits" 'waiting for shutdown event$'
check "signal" SET "$(tool signal "$APP_EVENT")"
check_log "watcher saw the normal exit" '^app-watcher pid=[0-9]+ application exited normally$'
tool_rc wait-process Korvanta.exe absent 8000
check "no application left" 0 "$rc"
