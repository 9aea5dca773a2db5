#!/usr/bin/env bash
# End to end on a Wine machine: programs that do not stop when asked. An application that
# ignores its event is killed with "ui-force" and gets two wait lines; an agent that ignores its
# event is killed with "TerminateProcess" after 1500 ms; an application that starts again right
# after the application stop is caught by "path-match" in the first escalation pass.
source "$(dirname "$0")/stop_lib.sh"
stop_setup stop-forced
install_programs

echo "== application ignores its shutdown event"
knobs 'app.ignore_shutdown=1\n'
: >"$EVENTS"
start_bg "$APP_WIN"
wait_event '^app pid=[0-9]+ waiting for shutdown event$' || true
app=$(sed -nE 's/^app pid=([0-9]+) waiting for shutdown event$/\1/p' "$EVENTS" | head -1)
run_probe stop
check "result" "result=OK" "$(echo "$OUT" | head -1)"
check "the request reached it and was ignored" "yes" \
  "$(grep -Eq "^app pid=$app shutdown ignored$" "$EVENTS" && echo yes || echo no)"
has_line "[SETUP] ui_pids_before=[$app]"
has_line "[SETUP] ui_pids_after_event=[$app]"
check "forced with two wait lines" "[SETUP] pid=$app shutdown_method=TerminateProcess path=$APP_WIN
[SETUP] pid=$app shutdown_method=ui-force
[SETUP] pid=$app wait_result=true still_alive=false
[SETUP] pid=$app wait_result=true still_alive=false" "$(grep -F "[SETUP] pid=$app " "$SETUP_LOG")"
has_line "[SETUP] old_ui_count=0"
check "gone" "[]" "$(tool pids Korvanta.exe)"
check "summary ends" "replace_started=YES" "$(summary | tail -1)"

echo "== agent ignores its shutdown event"
knobs 'agent.ignore_shutdown=1\n'
: >"$EVENTS"
start_bg "$AGENT_WIN"
wait_event '^agent pid=[0-9]+ waiting for shutdown event$' || true
agent=$(sed -nE 's/^agent pid=([0-9]+) waiting for shutdown event$/\1/p' "$EVENTS" | head -1)
run_probe stop
check "result" "result=OK" "$(echo "$OUT" | head -1)"
check "waited 1500 ms, then killed" "[SETUP] pid=$agent shutdown_method=AgentShutdown
[SETUP] pid=$agent wait_result=false still_alive=true
[SETUP] pid=$agent shutdown_method=TerminateProcess
[SETUP] pid=$agent wait_result=true still_alive=false" "$(grep -F "[SETUP] pid=$agent " "$SETUP_LOG")"
has_line "[SETUP] remaining_agent_count=0"
check "gone" "[]" "$(tool pids KorvantaAgent.exe)"

echo "== application starts again right after the application stop"
knobs ''
: >"$EVENTS"
start_bg "$APP_WIN"
wait_event '^app pid=[0-9]+ waiting for shutdown event$' || true
first=$(sed -nE 's/^app pid=([0-9]+) waiting for shutdown event$/\1/p' "$EVENTS" | head -1)
run_probe stop --restart-app-after-ui-stop "$EVENTS_WIN"
again=$(echo "$OUT" | sed -nE 's/^restarted_pid=([0-9]+)$/\1/p')
check "restarted" "yes" "$([ -n "$again" ] && [ "$again" != "$first" ] && echo yes || echo no)"
check "result" "result=OK" "$(echo "$OUT" | grep '^result=')"
has_line "[SETUP] ui_pids_before=[$first]"
has_line "[SETUP] old_ui_count=0"
check "caught by its path" "[SETUP] pid=$again shutdown_method=path-match
[SETUP] pid=$again wait_result=true still_alive=false" "$(grep -F "[SETUP] pid=$again " "$SETUP_LOG")"
check "in the first pass" "0" "$(count_matching '^\[SETUP\] retry=')"
check "gone" "[]" "$(tool pids Korvanta.exe)"
