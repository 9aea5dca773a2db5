#!/usr/bin/env bash
# An upgrade over the earlier release (0.31.54) as it runs on a machine: its programs in the
# install folder, its service registered by its own program, agent and desktop application
# running. The silent install stops it, swaps the programs and brings the new ones up.
source "$(dirname "$0")/lib.sh"
install_machine install-upgrade

lay_down_release "$STANDINS/old"
check "earlier release laid down" "0.31.54.0 0.31.54.0 0.31.54.0 " "$(installed_versions)"
old_service_pid=$(tool pids KorvantaService.exe)

run_installer --sessiz
check_installed "0.31.54"
run_has "[SETUP] file=$APP_WIN version=$VERSION expected=$VERSION"
run_has "[SETUP] file=$SERVICE_WIN version=$VERSION expected=$VERSION"
run_has "[SETUP] file=$AGENT_WIN version=$VERSION expected=$VERSION"
check "a new service process" yes "$([ "$(tool pids KorvantaService.exe)" != "$old_service_pid" ] && echo yes || echo no)"
