#!/usr/bin/env bash
# End to end on a Wine machine: the stop sequence with nothing installed (first pass succeeds,
# the whole log as specified), then with the stand-in service, agent and desktop application
# running: the service is stopped through the service control manager, the agent and the
# application exit on their events, nothing is killed, and the application gets its
# expected-shutdown marker in both places.
source "$(dirname "$0")/stop_lib.sh"
stop_setup stop-basic

echo "== nothing installed, nothing running"
run_probe stop
check "result" "result=OK" "$(echo "$OUT" | head -1)"
files='[RESTART MANAGER] file=C:\Program Files\Korvanta\Korvanta.exe
[RESTART MANAGER] file=C:\Program Files\Korvanta\KorvantaService.exe
[RESTART MANAGER] file=C:\Program Files\Korvanta\KorvantaAgent.exe'
check "whole log" "[SETUP SERVICE] initial_state=UNKNOWN pid=0
[SETUP PROCESS] snapshot=before
$files
[RESTART MANAGER] before count=0
[SETUP SERVICE] stop_requested state=STOPPED pid=0 process_exit=true
[SETUP] agent_pids_before=[]
[SETUP] remaining_agent_count=0
[SETUP] ui_pids_before=[]
[SETUP] ui shutdown wait_ms=2000
[SETUP] ui_pids_after_event=[]
[SETUP] old_ui_count=0
$files
[RESTART MANAGER] after_shutdown count=0
[RESTART MANAGER] RmShutdown err=0
$files
[SETUP] single_instance_mutex=FREE
INSTALL SHUTDOWN SUMMARY
========================
service_initial_state=UNKNOWN service_pid=0 service_stopped=true
agent_pids_before=[]
agent_pids_after=[]
ui_pids_before=[]
ui_pids_after=[]
restart_manager_before=0 restart_manager_after=0
remaining_lock_holders=0
lock_test_app=MISSING
lock_test_service=MISSING
lock_test_agent=MISSING
replace_started=YES" "$(cat "$SETUP_LOG")"
check "no marker without a desktop application" "absent" \
  "$([ -e "$C/ProgramData/Korvanta/logs/expected-shutdown.json" ] && echo present || echo absent)"

echo "== service, agent and application running; everything stops politely"
install_programs
: >"$EVENTS"
wine "$SERVICE_WIN" --install-elevated --source 'C:\somewhere' </dev/null >/dev/null 2>&1
check "service running" "RUNNING" "$(tool service-state KorvantaService)"
wait_event '^service pid=[0-9]+ agent started pid=[0-9]+$' || true
wait_event '^agent pid=[0-9]+ waiting for shutdown event$' || true
start_bg "$APP_WIN"
wait_event '^app pid=[0-9]+ waiting for shutdown event$' || true
service_pid=$(event_pid 'service running$')
agent_pid=$(sed -nE 's/^agent pid=([0-9]+) waiting for shutdown event$/\1/p' "$EVENTS" | head -1)
app_pid=$(sed -nE 's/^app pid=([0-9]+) waiting for shutdown event$/\1/p' "$EVENTS" | head -1)
echo "   service pid=$service_pid agent pid=$agent_pid app pid=$app_pid"

run_probe stop
check "result" "result=OK" "$(echo "$OUT" | head -1)"
has_line "[SETUP SERVICE] initial_state=RUNNING pid=$service_pid"
has_line "[SETUP SERVICE] recovery disabled"
has_line "[SETUP SERVICE] stop_requested"
check "service polled until STOPPED" "[SETUP SERVICE] state=STOPPED pid=0" \
  "$(grep -E '^\[SETUP SERVICE\] state=' "$SETUP_LOG" | tail -1)"
has_line "[SETUP SERVICE] stop_requested state=STOPPED pid=0 process_exit=true"
has_line "[SETUP] agent_pids_before=[$agent_pid]"
has_line "[SETUP] pid=$agent_pid shutdown_method=AgentShutdown"
has_line "[SETUP] pid=$agent_pid wait_result=true still_alive=false"
has_line "[SETUP] remaining_agent_count=0"
has_line "[SETUP] ui_pids_before=[$app_pid]"
has_line "[SETUP] ui_pids_after_event=[]"
has_line "[SETUP] old_ui_count=0"
check "nothing killed" "0" "$(count_matching 'shutdown_method=(TerminateProcess|agent-remaining|service-pid|ui-|restart-manager|path-match)')"
check "first pass succeeded" "0" "$(count_matching '^\[SETUP\] retry=')"
check "summary" "INSTALL SHUTDOWN SUMMARY
========================
service_initial_state=RUNNING service_pid=$service_pid service_stopped=true
agent_pids_before=[$agent_pid]
agent_pids_after=[]
ui_pids_before=[$app_pid]
ui_pids_after=[]
restart_manager_before=0 restart_manager_after=0
remaining_lock_holders=0
lock_test_app=OK
lock_test_service=OK
lock_test_agent=OK
replace_started=YES" "$(summary)"
check "service state afterwards" "STOPPED" "$(tool service-state KorvantaService)"
marker="{\"pid\":$app_pid,\"generation\":0,\"reason\":\"INSTALLER_SHUTDOWN\"}"
check "machine-wide marker" "$marker" "$(cat "$C/ProgramData/Korvanta/logs/expected-shutdown.json" 2>/dev/null)"
check "marker beside the installer" "$marker" "$(cat "$C/probe/logs/expected-shutdown.json" 2>/dev/null)"
