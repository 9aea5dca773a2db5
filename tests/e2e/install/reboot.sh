#!/usr/bin/env bash
# A program held open by something outside the product. Held before the install: the stop
# sequence cannot free it and the install stops with "eski surecler kapanmadi". Taken only after
# the stop sequence proved the files free (hold_app_after_stop): the swap is left to the
# next system start, which is Wine's next wineserver start here; after it the new programs are
# in place and the next install succeeds. An uninstall between such an install and the next
# start removes the staged copies with the rest: the pending moves bring nothing back.
source "$(dirname "$0")/lib.sh"
install_machine install-reboot
HOLD_OUT="$C/holder.out"

# hold_app: holds the installed Korvanta.exe with read sharing only until release_app.
hold_app() {
  rm -f "$HOLD_OUT"
  wine "$STANDIN_TOOL_WIN" hold-file "$APP_WIN" 600000 </dev/null >"$HOLD_OUT" 2>&1 &
  HOLDER=$!
  local i
  for i in $(seq 1 200); do grep -q holding "$HOLD_OUT" 2>/dev/null && return 0; sleep 0.05; done
  fail "the holder did not take the file"
}
release_app() { kill "$HOLDER" 2>/dev/null || true; wait "$HOLDER" 2>/dev/null || true; }

# The earlier release's files, nothing running.
mkdir -p "$INSTALL_DIR"
cp "$STANDINS"/old/Korvanta.exe "$STANDINS"/old/KorvantaService.exe "$STANDINS"/old/KorvantaAgent.exe "$INSTALL_DIR/"

echo "== held before the install"
hold_app
run_installer --sessiz
release_app
check "exit code" 2 "$RC"
run_has "[SETUP] sessiz hata=eski surecler kapanmadi"
check "nothing replaced" "0.31.54.0 0.31.54.0 0.31.54.0 " "$(installed_versions)"

echo "== taken after the stop sequence"
# check_reboot_scheduled <versions left in place>
check_reboot_scheduled() {
  check "exit code" 2 "$RC"
  run_has "[SETUP] reboot replace scheduled"
  run_has "[SETUP] sessiz hata=reboot-gerekli"
  run_lacks "^UPGRADE SUMMARY$"
  check "staged files kept" "Korvanta.exe KorvantaAgent.exe KorvantaService.exe " "$(ls "$INSTALL_DIR/.update" | sort | tr '\n' ' ')"
  pending=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations </dev/null 2>/dev/null | tr -d '\r' | grep -c 'update' || true)
  check "moves pending" yes "$([ "$pending" -ge 1 ] && echo yes || echo no)"
  check "old files still in place" "$1" "$(installed_versions)"
}
hold_app_after_stop "$HOLD_OUT"
run_installer --sessiz
release_app
check_reboot_scheduled "0.31.54.0 0.31.54.0 0.31.54.0 "

echo "== the next system start"
wineserver -k; wineserver -w
korvanta_start_server || fail "no wineserver after the restart"
check "new files in place" "$VERSION.0 $VERSION.0 $VERSION.0 " "$(installed_versions)"

run_installer --sessiz
check_installed "$VERSION"

echo "== uninstall while the swap waits for the next system start, then the start"
hold_app_after_stop "$HOLD_OUT"
run_installer --sessiz
release_app
check_reboot_scheduled "$VERSION.0 $VERSION.0 $VERSION.0 "
run_installer "$SETUP_COPY_WIN" --uninstall
check "uninstall exit code" 0 "$RC"
left=$(ls -A "$INSTALL_DIR" | tr '\n' ' ')
check "no program and no staging folder left" "" "$(ls -A "$INSTALL_DIR" | grep -E '^(Korvanta|KorvantaService|KorvantaAgent)\.exe$|^\.update$' || true)"
wineserver -k; wineserver -w
korvanta_start_server || fail "no wineserver after the restart"
check "the start brings nothing back" "$left" "$(ls -A "$INSTALL_DIR" | tr '\n' ' ')"
