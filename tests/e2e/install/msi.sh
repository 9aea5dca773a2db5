#!/usr/bin/env bash
# KorvantaSetup.msi under Wine's own Windows Installer (msiexec), on one machine: a first
# install by an earlier package, the upgrade by the current one (and the earlier one refused
# afterwards), the removal, the reboot-time swap (3010) and a failed service registration
# (1603), the quiet uninstall string run as a script would, and the list of installed programs
# showing the product once.
# Usage: msi.sh <wine root> <KorvantaSetup.exe> <standins> <KorvantaSetup.msi> <earlier .msi>
source "$(dirname "$0")/lib.sh"
MSI="$(realpath "$4")"
OLD_MSI="$(realpath "$5")"
install_machine install-msi
cp "$MSI" "$C/indirilenler/KorvantaSetup.msi"
cp "$OLD_MSI" "$C/indirilenler/KorvantaSetup-0.31.54.msi"
MSI_WIN='C:\indirilenler\KorvantaSetup.msi'
OLD_MSI_WIN='C:\indirilenler\KorvantaSetup-0.31.54.msi'
UNINSTALL_ROOT='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
HOLD_OUT="$C/holder.out"

product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
NEW_CODE=$(product_code "$MSI")
OLD_CODE=$(product_code "$OLD_MSI")

# msiexec <args...>: runs Wine's msiexec to its end with a verbose log; sets RC to its whole
# exit code (a Unix exit status keeps only the low 8 bits: 3010 would read 194), as the
# stand-ins' tool sees it from the Windows side.
msiexec() {
  LOG_MARK=$(log_count)
  local start=$SECONDS
  # Into a file, not a pipe: the programs the installer starts keep their inherited handles.
  # The tool says "started" first; without it the start was lost inside Wine before msiexec
  # ran, and it is made once more (as wine_capture does).
  local attempt
  for attempt in 1 2; do
    wine "$STANDIN_TOOL_WIN" run 'C:\windows\system32\msiexec.exe' "$@" /l*v 'C:\msiexec.log' \
      </dev/null >"$C/msiexec.out" 2>&1 || true
    tr -d '\r' <"$C/msiexec.out" | grep -qx started && break
    echo "   msiexec: the tool did not start (attempt $attempt)" >&2
    sed 's/^/  | /' "$C/msiexec.out" >&2
  done
  RC=$(tr -d '\r' <"$C/msiexec.out" | sed -n 's/^exit=//p')
  echo "   msiexec $*: exit $RC in $((SECONDS - start)) s"
}
# The package's own lines in msiexec's log.
msi_log() { tr -d '\r' <"$C/msiexec.log" 2>/dev/null | grep -o 'KorvantaSetup.msi: .*' || true; }
# package_registered <product code>: "yes" when Windows Installer knows the package.
package_registered() { reg_key_exists "$UNINSTALL_ROOT\\$1" && echo yes || echo no; }
# The entries of the list of installed programs that people see (not marked SystemComponent).
visible_entries() {
  local key
  wine reg query "$UNINSTALL_ROOT" </dev/null 2>/dev/null | tr -d '\r' | grep -i "^HKEY.*\\\\Uninstall\\\\" |
    while IFS= read -r key; do
      local values; values=$(reg_values "$key")
      if ! grep -qx 'SystemComponent REG_DWORD 0x1' <<<"$values"; then
        sed -n 's/^DisplayName REG_SZ //p' <<<"$values"
      fi
    done | sort | tr '\n' ';'
}
# check_removed <what stays in the install folder>: the state an uninstall leaves.
check_removed() {
  check "exit code" 0 "$RC"
  check "service deleted" MISSING "$(tool service-state KorvantaService)"
  check "no product process" "[] [] []" "$(tool pids Korvanta.exe) $(tool pids KorvantaAgent.exe) $(tool pids KorvantaService.exe)"
  check "uninstall entry gone" no "$(reg_key_exists "$UNINSTALL_KEY" && echo yes || echo no)"
  check "shortcuts gone" "" "$(shortcut_folders | while IFS= read -r f; do ls "$f"/*.lnk 2>/dev/null; done)"
  check "what stays in the install folder" "$1" "$(ls -A "$INSTALL_DIR" | tr '\n' ' ')"
}

echo "== first install by an earlier package: msiexec /i /qn"
msiexec /i "$OLD_MSI_WIN" /qn
check_installed "-"
check "the earlier package is registered" yes "$(package_registered "$OLD_CODE")"
check "the package ran the carried installer" "$(sha256sum <"$SETUP_EXE")" "$(sha256sum <"$INSTALL_DIR/msi/KorvantaSetup.exe")"
check "what the package logged" "KorvantaSetup.msi: running \"$INSTALL_WIN\\msi\\KorvantaSetup.exe\" --sessiz;KorvantaSetup.msi: \"$INSTALL_WIN\\msi\\KorvantaSetup.exe\" --sessiz exit code 0;KorvantaSetup.msi: done;" \
  "$(msi_log | tr '\n' ';')"
check "programs and features: the installer's entry only" "Korvanta;" "$(visible_entries)"
config_first=$(sha256sum <"$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json")

echo "== the current package upgrades the earlier one"
msiexec /i "$MSI_WIN" /qn
# Windows Installer removes the earlier package first with UPGRADINGPRODUCTCODE set, and its
# action then leaves the product alone. Wine's RemoveExistingProducts does not set it in the
# removed package's session, so here that removal runs the product's uninstall before the new
# package installs it again: the install's checks apply to the run after that uninstall.
check "Wine: the earlier package's removal ran the uninstall" 2 "$(run_count "INSTALL SHUTDOWN SUMMARY")"
LOG_MARK=$(( $(grep -n '^\[SETUP\] launch_args=--sessiz launch_mode=SILENT$' "$SETUP_LOG" | tail -n 1 | cut -d: -f1) - 1 ))
check_installed "-"
check "config.json kept through it" "$config_first" "$(sha256sum <"$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json")"
check "the earlier package is gone" no "$(package_registered "$OLD_CODE")"
check "the carried copy is the current one" "$(sha256sum <"$SETUP_EXE")" "$(sha256sum <"$INSTALL_DIR/msi/KorvantaSetup.exe")"
check "the current package is registered" yes "$(package_registered "$NEW_CODE")"
check "its own entry is hidden" "SystemComponent REG_DWORD 0x1" "$(reg_values "$UNINSTALL_ROOT\\$NEW_CODE" | grep '^SystemComponent ')"
check "programs and features: the installer's entry only" "Korvanta;" "$(visible_entries)"
check "wine uninstaller --list: one Korvanta" 1 "$(wine uninstaller --list </dev/null 2>/dev/null | tr -d '\r' | grep -c 'Korvanta')"

echo "== the earlier package again: refused, nothing touched"
msiexec /i "$OLD_MSI_WIN" /qn
check "exit code" 1603 "$RC"
check "the installer did not run" "" "$(run_log)"
check "the current package stays" "yes no" "$(package_registered "$NEW_CODE") $(package_registered "$OLD_CODE")"

echo "== removal: msiexec /x /qn"
config_before=$(sha256sum <"$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json")
msiexec /x "$MSI_WIN" /qn
# The installer ran from the package's folder, so its expected-shutdown markers are in "logs"
# there; like the install folder's own "logs", they stay.
check_removed "KorvantaSetup.exe msi setup.log "
check "the package is gone" no "$(package_registered "$NEW_CODE")"
check "the carried copy is gone, its markers stay" "logs " "$(ls -A "$INSTALL_DIR/msi" | tr '\n' ' ')"
check "config.json untouched" "$config_before" "$(sha256sum <"$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json")"
check "wine uninstaller --list: no Korvanta" 0 "$(wine uninstaller --list </dev/null 2>/dev/null | tr -d '\r' | grep -c 'Korvanta' || true)"

echo "== a file taken after the stop sequence: the swap waits for the restart, 3010"
cp "$STANDINS"/old/Korvanta.exe "$STANDINS"/old/KorvantaService.exe "$STANDINS"/old/KorvantaAgent.exe "$INSTALL_DIR/"
hold_app_after_stop "$HOLD_OUT"
msiexec /i "$MSI_WIN" /qn
kill "$HOLDER" 2>/dev/null || true; wait "$HOLDER" 2>/dev/null || true
check "exit code" 3010 "$RC"
run_has "[SETUP] reboot replace scheduled"
run_has "[SETUP] sessiz hata=reboot-gerekli"
check "old files still in place" "0.31.54.0 0.31.54.0 0.31.54.0 " "$(installed_versions)"
check "the package is registered" yes "$(package_registered "$NEW_CODE")"
wineserver -k; wineserver -w
korvanta_start_server || fail "no wineserver after the restart"
check "new files in place after the restart" "$VERSION.0 $VERSION.0 $VERSION.0 " "$(installed_versions)"

echo "== the service program refuses to register: 1603"
knobs "service.register_exit=1\n"
msiexec /i "$MSI_WIN" /qn REINSTALL=ALL REINSTALLMODE=vomus
check "exit code" 1603 "$RC"
check "last line" "[SETUP] sessiz hata=hizmet kurulamadı" "$(run_log | tail -n 1)"
knobs ""

echo "== the quiet uninstall string, run as written by a script"
msiexec /i "$MSI_WIN" /qn REINSTALL=ALL REINSTALLMODE=vomus
check "repaired" "0 RUNNING" "$RC $(tool service-state KorvantaService)"
quiet=$(reg_values "$UNINSTALL_KEY" | sed -n 's/^QuietUninstallString REG_SZ //p')
check "quiet uninstall string" "\"$SETUP_COPY_WIN\" --sessiz --uninstall" "$quiet"
printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$quiet" >"$C/quiet-uninstall.cmd"
LOG_MARK=$(log_count)
set +e
wine cmd /c 'C:\quiet-uninstall.cmd' </dev/null >/dev/null 2>&1
RC=$?
set -e
# The package's carried copy stays until the package itself is removed.
check_removed "KorvantaSetup.exe logs msi setup.log "
check "the carried copy stays" "KorvantaSetup.exe logs " "$(ls -A "$INSTALL_DIR/msi" | tr '\n' ' ')"

echo "== the package removed after the product: nothing left to do"
msiexec /x "$MSI_WIN" /qn
check_removed "KorvantaSetup.exe logs msi setup.log "
check "the package is gone" no "$(package_registered "$NEW_CODE")"
check "the carried copy is gone" "logs " "$(ls -A "$INSTALL_DIR/msi" | tr '\n' ' ')"
