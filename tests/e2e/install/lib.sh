# Shared pieces of the install end-to-end scripts (sourced, bash). Each script gets its own Wine
# "machine" with a persistent wineserver (the service and the agent must outlive the installer),
# the installer in a download folder, the stand-ins' tool and event log; the machine is dropped
# at exit.
# Usage of a script: <script> <wine root> <KorvantaSetup.exe> <standins folder> [more]
set -euo pipefail

export KORVANTA_WINE_ROOT="$(realpath -m "$1")"
SETUP_EXE="$(realpath "$2")"
STANDINS="$(realpath "$3")"
source "$(dirname "${BASH_SOURCE[0]}")/../../harness/e2e.sh"
HERE="$(dirname "${BASH_SOURCE[0]}")"

INSTALL_WIN='C:\Program Files\Korvanta'
APP_WIN="$INSTALL_WIN\\Korvanta.exe"
SERVICE_WIN="$INSTALL_WIN\\KorvantaService.exe"
AGENT_WIN="$INSTALL_WIN\\KorvantaAgent.exe"
SETUP_COPY_WIN="$INSTALL_WIN\\KorvantaSetup.exe"
DOWNLOAD_WIN='C:\indirilenler\KorvantaSetup.exe'
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvanta'
RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
VERSION=0.31.55
# Wine names the Windows user after the Unix account.
WINE_USER=$(id -un)

install_machine() {  # install_machine <name>
  e2e_machine "$1" persistent
  INSTALL_DIR="$C/Program Files/Korvanta"
  SETUP_LOG="$INSTALL_DIR/setup.log"
  EVENTS="$C/standin-events.log"
  mkdir -p "$C/indirilenler" "$C/ProgramData/KorvantaStandin"
  cp "$SETUP_EXE" "$C/indirilenler/KorvantaSetup.exe"
  cp "$STANDINS/tool/standin_tool.exe" "$C/"
  knobs ""
  LOG_MARK=0
}

# run_installer [exe] <args...>: runs the installer (by default from the download folder) to
# its end; sets RC and RUN_SECONDS. The log lines of this run are run_log's.
run_installer() {
  local exe="$DOWNLOAD_WIN"
  case "${1:-}" in [A-Za-z]:\\*) exe="$1"; shift ;; esac
  LOG_MARK=$(log_count)
  local start=$SECONDS
  set +e
  wine "$exe" "$@" </dev/null >/dev/null 2>&1
  RC=$?
  set -e
  RUN_SECONDS=$((SECONDS - start))
  echo "   KorvantaSetup $*: exit $RC in $RUN_SECONDS s"
}
log_count() { if [ -f "$SETUP_LOG" ]; then wc -l <"$SETUP_LOG"; else echo 0; fi; }
# The lines the last run wrote.
run_log() { tail -n +"$((LOG_MARK + 1))" "$SETUP_LOG" 2>/dev/null || true; }

# run_has <exact line> / run_lacks <regex>: about the last run's lines.
run_has() {
  if run_log | grep -Fxq -- "$1"; then echo "ok   log: $1"; else
    echo "FAIL log has no line: $1"; echo "---- this run's log:"; run_log; echo "----"
    failures=$((failures + 1))
  fi
}
run_lacks() {
  if run_log | grep -Eq -- "$1"; then
    echo "FAIL log has a line matching: $1"; run_log | grep -E -- "$1" | head -5
    failures=$((failures + 1))
  else echo "ok   log has no line matching: $1"; fi
}
run_count() { run_log | grep -Fxc -- "$1" || true; }

# reg_values <key>: "name TYPE data" lines of the key's values, sorted; empty when missing. An
# empty answer is asked for once more: in the long fault run Wine's reg program once printed
# nothing for the uninstall key that the next query, a moment later, showed whole.
reg_values() {
  local values
  values=$(reg_values_once "$1") || true
  [ -n "$values" ] || values=$(reg_values_once "$1") || true
  [ -z "$values" ] || printf '%s\n' "$values"
}
reg_values_once() {
  wine reg query "$1" </dev/null 2>/dev/null | tr -d '\r' |
    sed -nE 's/^    ([^ ].*[^ ]|[^ ])    (REG_[A-Z_]+)    (.*)$/\1 \2 \3/p; s/^    ([^ ].*[^ ]|[^ ])    (REG_[A-Z_]+)$/\1 \2 /p' |
    sort
}
reg_key_exists() { wine reg query "$1" </dev/null >/dev/null 2>&1; }

# The four shortcut folders of this machine (Unix paths).
shortcut_folders() {
  printf '%s\n' "$C/ProgramData/Microsoft/Windows/Start Menu/Programs" \
    "$C/users/$WINE_USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" \
    "$C/users/Public/Desktop" "$C/users/$WINE_USER/Desktop"
}

# lnk_fields <file>: what a shell link points at, read with our own small reader of the format.
lnk_fields() { python3 "$HERE/lnk_fields.py" "$1"; }

# hold_app_after_stop <out file>: starts, before the installer, a holder that takes the installed
# Korvanta.exe in the moment after the stop sequence last found the programs free and before it
# ends: from the application's grace period on it owns the application's single-instance mutex,
# which that last check waits for after the files; once the agent's file is found free it takes
# the application's file and lets the mutex go. The lock probe after the stop then finds the
# file taken. Sets HOLDER; stop it with kill.
hold_app_after_stop() {
  rm -f "$1"
  wine "$STANDIN_TOOL_WIN" hold-file-between "$INSTALL_WIN\\setup.log" "[SETUP] ui shutdown wait_ms=" \
    'Local\Korvanta.SingleInstance' "[SETUP LOCK TEST] file=*KorvantaAgent.exe attempt=*result=OK" \
    "$APP_WIN" 600000 </dev/null >"$1" 2>&1 &
  HOLDER=$!
  local i
  for i in $(seq 1 200); do grep -q waiting "$1" 2>/dev/null && return 0; sleep 0.05; done
  fail "the holder did not start"
}

# installed_versions: the file versions of the three installed programs.
installed_versions() {
  tool version "$APP_WIN" "$SERVICE_WIN" "$AGENT_WIN" | awk '{print $1}' | tr '\n' ' '
}

# lay_down_release <folder of programs>: the programs in the install folder, the service
# registered by its own program (which starts the agent), the desktop application started: the
# state an earlier release leaves on a machine.
lay_down_release() {
  mkdir -p "$INSTALL_DIR"
  cp "$1"/Korvanta.exe "$1"/KorvantaService.exe "$1"/KorvantaAgent.exe "$INSTALL_DIR/"
  wine "$SERVICE_WIN" --install-elevated --source "$SERVICE_WIN" </dev/null >/dev/null 2>&1 ||
    fail "the earlier release's service program did not register"
  tool wait-process KorvantaAgent.exe present 10000 >/dev/null || fail "no agent after lay-down"
  start_bg_present Korvanta.exe "$APP_WIN" || fail "no application after lay-down"
}

# check_installed <previous version>: the state and log of a successful silent install.
check_installed() {
  check "exit code" 0 "$RC"
  if [ "$RC" -ne 0 ]; then
    echo "---- this run's log (tail) and the stand-ins' events (tail):"
    run_log | tail -n 15; tail -n 15 "$EVENTS" 2>/dev/null || true; echo "----"
  fi
  check "installed versions" "$VERSION.0 $VERSION.0 $VERSION.0 " "$(installed_versions)"
  check "setup copy is the installer that ran" "$(sha256sum <"$SETUP_EXE")" \
    "$(sha256sum <"$INSTALL_DIR/KorvantaSetup.exe")"
  check "no staging folder" "no" "$([ -e "$INSTALL_DIR/.update" ] && echo yes || echo no)"
  check "no backups" "" "$(cd "$INSTALL_DIR" && ls -- *.bak 2>/dev/null || true)"
  check "service" "RUNNING" "$(tool service-state KorvantaService)"
  check "agent running" yes "$(running KorvantaAgent.exe 3000)"
  check "new application running" yes "$(running Korvanta.exe 5000)"
  check "one shutdown summary" 1 "$(run_count "INSTALL SHUTDOWN SUMMARY")"
  check "upgrade summary" "$(expected_summary "$1")" \
    "$(run_log | sed -n '/^UPGRADE SUMMARY$/,/^upgrade_success=/p')"
  run_has "[SETUP] dosyalar hazir, cihaz formu bekleniyor"
  check "last line" "[SETUP] success service=RUNNING agent=YES new_ui=spawned" "$(run_log | tail -n 1)"
  check "uninstall entry" "$(expected_uninstall_entry)" "$(reg_values "$UNINSTALL_KEY" | grep -v '^EstimatedSize ')"
  check_estimated_size
  check "autostart" "ZORV-REMOTE REG_SZ \"$APP_WIN\" --startup" "$(reg_values "$RUN_KEY" | grep '^ZORV-REMOTE ')"
  local folder
  while IFS= read -r folder; do
    check "shortcut in ${folder#$C/}" "$(expected_link)" "$(lnk_fields "$folder/Korvanta.lnk" 2>&1)"
  done < <(shortcut_folders)
  check "config.json" yes "$([ -s "$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json" ] && echo yes || echo no)"
}

# launch_lines: the last run's lines from the launch's first line on.
launch_lines() { run_log | sed -n '/^\[SETUP\] launch_args=none launch_mode=NORMAL_MAXIMIZED$/,$p'; }
# expected_launch <pid of the application running when the launch began, or ""> [shell]: the
# launch's lines. Wine's desktop has no shell window, so the application starts with the
# installer's own token and the log says why; with "shell" (the stand-in tool's shell-window
# runs) it starts with the shell's token and nothing more is logged.
expected_launch() {
  echo "[SETUP] launch_args=none launch_mode=NORMAL_MAXIMIZED"
  if [ -n "$1" ]; then echo '[SETUP] event set Local\Korvanta.Shutdown'; fi
  printf '%s\n' "[SETUP] ui_pids_before=[$1]" "[SETUP] ui shutdown wait_ms=2000" \
    "[SETUP] ui_pids_after_event=[]" "[SETUP] old_ui_count=0" "[SETUP] single_instance_mutex=FREE"
  if [ "${2:-}" != shell ]; then
    echo "[SETUP] launch user_token=none reason=no shell window start=installer_token"
  fi
  echo "[SETUP] success service=RUNNING agent=YES new_ui=spawned"
}

# events_mark / events_since <mark>: the stand-ins' event lines written after the mark.
events_mark() { if [ -f "$EVENTS" ]; then wc -l <"$EVENTS"; else echo 0; fi; }
events_since() { tail -n +"$(($1 + 1))" "$EVENTS" 2>/dev/null || true; }
# marker_for <pid>: "yes" when an expected-shutdown marker names that pid.
marker_for() {
  if find "$C" -name expected-shutdown.json -exec cat {} + 2>/dev/null | grep -q "\"pid\":$1,"; then
    echo yes; else echo no; fi
}

expected_summary() {
  printf '%s\n' "UPGRADE SUMMARY" "===============" "previous_version=$1" "new_version=$VERSION" \
    "old_install_path=$INSTALL_WIN" "new_install_path=$INSTALL_WIN" "old_binary_removed=YES" \
    "legacy_binary_removed=YES" "old_shortcuts_removed=YES" "new_desktop_shortcut=YES" \
    "new_startmenu_shortcut=YES" "service_reused=YES" "service_version=$VERSION" \
    "agent_version=$VERSION" "app_version=$VERSION" "uninstall_entry_count=1" "upgrade_success=YES"
}
# The uninstall entry's values but EstimatedSize (check_estimated_size), sorted as reg_values.
expected_uninstall_entry() {
  printf '%s\n' "DisplayName REG_SZ Korvanta" "DisplayVersion REG_SZ $VERSION" \
    "InstallLocation REG_SZ $INSTALL_WIN" "NoModify REG_DWORD 0x0" "NoRepair REG_DWORD 0x0" \
    "Publisher REG_SZ ZORV" "UninstallString REG_SZ \"$SETUP_COPY_WIN\" --uninstall" \
    "DisplayIcon REG_SZ $APP_WIN" "InstallDate REG_SZ $(date +%Y%m%d)" \
    "QuietUninstallString REG_SZ \"$SETUP_COPY_WIN\" --sessiz --uninstall" | sort
}
# EstimatedSize, taken when the entry is written, lies between the KB of the four programs and
# the KB of the whole install folder now (the log has grown since).
check_estimated_size() {
  local hex kb low high
  hex=$(reg_values "$UNINSTALL_KEY" | sed -n 's/^EstimatedSize REG_DWORD //p')
  kb=$((hex))
  low=$(( ($(cat "$INSTALL_DIR"/{Korvanta,KorvantaService,KorvantaAgent,KorvantaSetup}.exe | wc -c) + 1023) / 1024 ))
  high=$(( ($(find "$INSTALL_DIR" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}') + 1023) / 1024 ))
  check "uninstall entry EstimatedSize (KB) within [$low, $high]" yes \
    "$([ -n "$hex" ] && [ "$kb" -ge "$low" ] && [ "$kb" -le "$high" ] && echo yes || echo "no: $hex")"
}
expected_link() {
  printf '%s\n' "target=$APP_WIN" "working_dir=$INSTALL_WIN" "icon=$APP_WIN,0" "arguments="
}

# running <image name> [ms]: "yes" once a process of that name runs (within the time), else "no".
running() {
  if tool wait-process "$1" present "${2:-0}" >/dev/null; then echo yes; else echo no; fi
}
