#!/usr/bin/env bash
# A first silent install on a clean machine, then a reinstall of the same version while the
# desktop application, the agent and the service run, a reinstall during which an application
# is started just before the launch, then the uninstall as the list of installed programs starts
# it (while the application runs), and an uninstall where nothing is installed.
source "$(dirname "$0")/lib.sh"
# A display, so the stand-in tool can make a shell window (Wine's own desktop has none).
source "$HERE/../../harness/xvfb.sh"
korvanta_start_xvfb || fail "no X display"
E2E_AT_EXIT=korvanta_stop_xvfb
install_machine install-silent

echo "== first install"
run_installer --sessiz
check_installed "-"
run_has "[SETUP] app_payload_version=$VERSION service_payload_version=$VERSION agent_payload_version=$VERSION app_bytes=$(stat -c %s "$STANDINS/Korvanta.exe") service_bytes=$(stat -c %s "$STANDINS/KorvantaService.exe") agent_bytes=$(stat -c %s "$STANDINS/KorvantaAgent.exe")"
# Nothing ran, so nothing was killed and no marker was needed.
run_lacks "shutdown_method="
# The launch line of a first run is lost: the install folder did not exist yet.
check "first line of a first install" "[SETUP] app_payload_version=" "$(head -n 1 "$SETUP_LOG" | cut -c1-28)"
config_before=$(sha256sum <"$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json")
# The launch's first line comes before the lines of the close it begins with; nothing ran.
check "the launch's lines" "$(expected_launch "")" "$(launch_lines)"

echo "== reinstall over the running product"
knobs ""  # from here on the stand-ins log what happens to them
# The application started by the first install was started before the event log was set up:
# put a logging one in its place.
tool kill Korvanta.exe >/dev/null
start_bg "$APP_WIN"
wait_event "^app pid=[0-9]+ waiting for shutdown event" 10000 || fail "application did not start"
run_installer --sessiz
check_installed "$VERSION"
check "first line of a later run" "[SETUP] launch_args=--sessiz launch_mode=SILENT" "$(run_log | head -n 1)"
check "both runs' lines kept" 2 "$(grep -c '^UPGRADE SUMMARY$' "$SETUP_LOG")"
check "line ends" "LF only" "$(grep -q $'\r' "$SETUP_LOG" && echo CR found || echo LF only)"
# Stopped politely: the service through the service manager, the agent and the application
# through their shutdown events, the application with an expected-shutdown marker first.
run_has "[SETUP SERVICE] initial_state=RUNNING pid=$(run_log | sed -nE 's/^\[SETUP SERVICE\] initial_state=RUNNING pid=([0-9]+)$/\1/p')"
check "service stopped by the service manager" yes "$(grep -q '^service pid=[0-9]* stop requested$' "$EVENTS" && echo yes || echo no)"
check "agent left on its event" yes "$(grep -q '^agent pid=[0-9]* shutdown event seen$' "$EVENTS" && echo yes || echo no)"
check "application left on its event" yes "$(grep -q '^app pid=[0-9]* shutdown event seen$' "$EVENTS" && echo yes || echo no)"
run_lacks "shutdown_method=(TerminateProcess|ui-force|service-pid)"
markers=$(find "$C" -name expected-shutdown.json | wc -l)
check "expected-shutdown markers written" yes "$([ "$markers" -ge 1 ] && echo yes || echo no)"
check "config.json kept" "$config_before" "$(sha256sum <"$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json")"

echo "== an application started while the install finishes is closed by the launch first"
# The installer is frozen once it has written the autostart entry (the step before the
# configuration and the launch), an application is started, and the installer goes on. A
# stand-in shell window runs meanwhile: the new application starts with its token.
shell_out="$C/shell.out"
wine "$STANDIN_TOOL_WIN" shell-window 600000 </dev/null >"$shell_out" 2>&1 &
shell=$!
for i in $(seq 1 200); do grep -q shell "$shell_out" 2>/dev/null && break; sleep 0.05; done
check "stand-in shell window" yes "$(tr -d '\r' <"$shell_out" | grep -qx shell && echo yes || echo no)"
mark=$(events_mark)
LOG_MARK=$(log_count)
wine "$DOWNLOAD_WIN" --sessiz </dev/null >/dev/null 2>&1 &
installer=$!
frozen=$(python3 "$HERE/kill_on_file.py" --stop "$installer" "$INSTALL_DIR" setup.log \
  "line=[SETUP] autostart HKCU Run=YES" 120 || true)
check "installer frozen before its launch" "frozen" "$frozen$(launch_lines | head -n 1)"
start_bg "$APP_WIN"
wait_event "^app pid=[0-9]+ waiting for shutdown event" 10000 || fail "application did not start"
early_app=$(tool pids Korvanta.exe | tr -d '[]')
kill -CONT "$installer"
RC=0; wait "$installer" || RC=$?
check "exit code" 0 "$RC"
kill "$shell" 2>/dev/null || true; wait "$shell" 2>/dev/null || true
check "the launch's lines" "$(expected_launch "$early_app" shell)" "$(launch_lines)"
check "the early application left on its event" yes \
  "$(events_since "$mark" | grep -qx "app pid=$early_app shutdown event seen" && echo yes || echo no)"
check "marker for the early application" yes "$(marker_for "$early_app")"
launched_app=$(tool pids Korvanta.exe | tr -d '[]')
check "a new application runs" yes "$([ -n "$launched_app" ] && [ "$launched_app" != "$early_app" ] && echo yes || echo no)"

echo "== uninstall, as the uninstall entry starts it"
uninstall_string=$(reg_values "$UNINSTALL_KEY" | sed -n 's/^UninstallString REG_SZ //p')
check "uninstall string" "\"$SETUP_COPY_WIN\" --uninstall" "$uninstall_string"
mark=$(events_mark)
run_installer "$SETUP_COPY_WIN" --uninstall
check "uninstall exit code" 0 "$RC"
# The running application got its marker and its shutdown event, and left on the event.
run_has "[SETUP] event set Local\Korvanta.Shutdown"
run_has "[SETUP] ui_pids_before=[$launched_app]"
check "marker for the running application" yes "$(marker_for "$launched_app")"
check "the application left on its event" yes \
  "$(events_since "$mark" | grep -qx "app pid=$launched_app shutdown event seen" && echo yes || echo no)"
run_lacks "shutdown_method=(ui-force|ui-remaining)"
check "service deleted" MISSING "$(tool service-state KorvantaService)"
check "no product process" "[] [] []" "$(tool pids Korvanta.exe) $(tool pids KorvantaAgent.exe) $(tool pids KorvantaService.exe)"
check "uninstall entry gone" no "$(reg_key_exists "$UNINSTALL_KEY" && echo yes || echo no)"
check "shortcuts gone" "" "$(shortcut_folders | while IFS= read -r f; do ls "$f"/*.lnk 2>/dev/null; done)"
# The installer's copy and log stay, and so do the shutdown markers' folder beside them.
check "what stays in the install folder" "KorvantaSetup.exe logs setup.log " "$(ls -A "$INSTALL_DIR" | tr '\n' ' ')"
check "config.json untouched" "$config_before" "$(sha256sum <"$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json")"
check "autostart untouched" "ZORV-REMOTE REG_SZ \"$APP_WIN\" --startup" "$(reg_values "$RUN_KEY" | grep '^ZORV-REMOTE ')"

echo "== uninstall with nothing installed (the uninstall switch wins over the silent one)"
rm -rf "$INSTALL_DIR"
run_installer --sessiz --uninstall
check "uninstall exit code with nothing installed" 0 "$RC"
check "nothing installed" no "$([ -e "$INSTALL_DIR" ] && echo yes || echo no)"
