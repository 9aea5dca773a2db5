#!/usr/bin/env bash
# The stand-in service program and agent under Wine: version resources, registration and start
# through --install-elevated, the agent brought up by the service and stopped by its event,
# --uninstall, and the service and agent knobs.
source "$(dirname "$0")/standin_lib.sh"
standin_setup standins-service

phase "version resources"
versions=$(tool version "$APP" "$SERVICE" "$AGENT" 'C:\old\Korvanta.exe' \
  'C:\old\KorvantaService.exe' 'C:\old\KorvantaAgent.exe' | cut -d' ' -f1 | tr '\n' ' ')
check "current set $EXPECTED_VERSION, old set 0.31.54.0" \
  "$EXPECTED_VERSION $EXPECTED_VERSION $EXPECTED_VERSION 0.31.54.0 0.31.54.0 0.31.54.0 " "$versions"

phase "install-elevated registers and starts the service, which starts the agent"
run_rc "$SERVICE" --install-elevated --source "$SERVICE"
check "exit code" 0 "$rc"
# The installer queries once, right after the program exits: RUNNING must hold at once.
check "service state right after" RUNNING "$(tool service-state KorvantaService)"
tool_rc wait-process KorvantaAgent.exe present 10000
check "agent running" 0 "$rc"
check_log "agent started by the service" '^service pid=[0-9]+ agent started pid=[0-9]+$'
check_log "agent waits for its event" '^agent pid=[0-9]+ waiting for shutdown event$'

phase "agent exits on Global\\Korvanta.AgentShutdown; service stays"
check "signal" SET "$(tool signal "$AGENT_EVENT")"
tool_rc wait-process KorvantaAgent.exe absent 8000
check "agent gone" 0 "$rc"
check_log "agent logged its exit" '^agent pid=[0-9]+ exiting$'
check "service still running" RUNNING "$(tool service-state KorvantaService)"

phase "install-elevated over an installed, running service updates it"
clear_log
run_rc "$SERVICE" --install-elevated --source "$SERVICE"
check "exit code" 0 "$rc"
check_log "service updated" '^service pid=[0-9]+ service updated$'
check "state" RUNNING "$(tool service-state KorvantaService)"

phase "uninstall stops and deletes the service; again on a missing service"
run_rc "$SERVICE" --uninstall
check "exit code" 0 "$rc"
check "service gone" MISSING "$(tool service-state KorvantaService)"
tool_rc wait-process KorvantaService.exe absent 10000
check "service process gone" 0 "$rc"
run_rc "$SERVICE" --uninstall
check "exit code without a service" 0 "$rc"
tool kill KorvantaAgent.exe >/dev/null

phase "service.register_exit and service.leave_stopped"
knobs 'service.register_exit=1\n'
run_rc "$SERVICE" --install-elevated --source "$SERVICE"
check "register_exit=1 exit code" 1 "$rc"
check "register_exit=1 registers nothing" MISSING "$(tool service-state KorvantaService)"
knobs 'service.leave_stopped=1\n'
run_rc "$SERVICE" --install-elevated --source "$SERVICE"
check "leave_stopped exit code" 0 "$rc"
check "leave_stopped state" STOPPED "$(tool service-state KorvantaService)"

phase "service.no_agent and service.stop_pending"
knobs 'service.no_agent=1\nservice.stop_pending=1\n'
clear_log
run_rc "$SERVICE" --install-elevated --source "$SERVICE"
check "exit code" 0 "$rc"
check_log "no agent started" '^service pid=[0-9]+ agent not started \(no_agent\)$'
check "no agent process" "[]" "$(tool pids KorvantaAgent.exe)"
check "stop sent" STOP_PENDING "$(tool stop-service KorvantaService)"
check_log "stop request seen" 'stop requested; staying in STOP_PENDING$'
tool wait-service KorvantaService STOPPED 1500 >/dev/null && stopped=yes || stopped=no
check "service stays in STOP_PENDING" "no/STOP_PENDING" \
  "$stopped/$(tool service-state KorvantaService)"
# Wine's service manager keeps a killed service in STOP_PENDING; a new start still works.
tool kill KorvantaService.exe >/dev/null
knobs ""
run_rc "$SERVICE" --install-elevated --source "$SERVICE"
check "install-elevated after a killed service" "0/RUNNING" \
  "$rc/$(tool service-state KorvantaService)"
run_rc "$SERVICE" --uninstall
check "uninstall" "0/MISSING" "$rc/$(tool service-state KorvantaService)"
tool kill KorvantaAgent.exe >/dev/null

phase "agent.ignore_shutdown and agent.hold_file"
knobs "agent.ignore_shutdown=1\nagent.hold_file=$APP\n"
clear_log
start_bg "$AGENT"
check_log "agent holds the file" '^agent pid=[0-9]+ holding C:\\Program Files\\Korvanta\\Korvanta\.exe$'
check_log "agent waits" 'waiting for shutdown event$'
check "held file is locked" LOCKED "$(tool file-locked "$APP")"
check "signal" SET "$(tool signal "$AGENT_EVENT")"
check_log "request seen and ignored" '^agent pid=[0-9]+ shutdown ignored$'
tool wait-process KorvantaAgent.exe absent 1500 >/dev/null && gone=yes || gone=no
check "agent still running" no "$gone"
tool kill KorvantaAgent.exe >/dev/null
check "file free after the agent ended" FREE "$(tool file-locked "$APP")"

phase "agent resets a stale signalled event and keeps running"
knobs ""
clear_log
start_holder hold-event "$AGENT_EVENT" 20000 set
start_bg "$AGENT"
check_log "stale event reset" '^agent pid=[0-9]+ stale shutdown event reset$'
tool wait-process KorvantaAgent.exe absent 1000 >/dev/null && gone=yes || gone=no
check "agent still running" no "$gone"
check "signal" SET "$(tool signal "$AGENT_EVENT")"
tool_rc wait-process KorvantaAgent.exe absent 8000
check "a new request still stops it" 0 "$rc"
