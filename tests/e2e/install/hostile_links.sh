#!/usr/bin/env bash
# A standard user prepares the machine before an administrator installs: links (Unix symbolic
# links in the prefix, which Wine's programs see as junctions) at every place the elevated
# installer deletes or writes that such a user can create, each pointing at a victim folder of
# decoy files named like the product's programs and markers:
#   C:\KORVANTA (an old install folder the legacy cleanup empties) -> victim, later -> the live
#     install folder itself;
#   C:\ProgramData\Korvanta\logs (the machine-wide marker folder) -> victim;
#   the "logs" folder beside the downloaded installer (the other marker folder) -> victim;
#   a legacy file name in the install folder -> a decoy file;
#   the staging folder ".update" -> victim, for the uninstall's recursive delete.
# And the self-copy's failure (the installed copy held with no sharing) is logged, not dropped.
# The install, the reinstall over the running product, the reinstall with C:\KORVANTA on the
# live install folder and the uninstall exit as they would without the links, the product's
# programs survive, every link is logged as skipped, and not one byte behind a link is
# created, changed or deleted (the victims' checksums before and after).
source "$(dirname "$0")/lib.sh"
install_machine install-hostile-links

VICTIMS="$C/victims"
for v in korvanta programdata download legacy staging; do
  mkdir -p "$VICTIMS/$v/inner"
  for f in Korvanta.exe KorvantaService.exe KorvantaAgent.exe zorv-remote.exe expected-shutdown.json; do
    echo "decoy $v $f" >"$VICTIMS/$v/$f"
  done
  echo "decoy $v inner" >"$VICTIMS/$v/inner/notes.txt"
done
victims_state() {
  (cd "$VICTIMS" && find . -printf '%p %y %s %m\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
VICTIMS_BEFORE=$(victims_state)

mkdir -p "$C/ProgramData/Korvanta" "$INSTALL_DIR"
ln -s "$VICTIMS/korvanta" "$C/KORVANTA"
ln -s "$VICTIMS/programdata" "$C/ProgramData/Korvanta/logs"
ln -s "$VICTIMS/download" "$C/indirilenler/logs"
ln -s "$VICTIMS/legacy/zorv-remote.exe" "$INSTALL_DIR/zorv-remote.exe"

# skipped <Windows path>: the run logged the link at that path as skipped.
skipped() {
  local line
  line=$(run_log | grep -F "[SETUP] link skipped path=$1 reason=" | head -n 1 || true)
  if [[ "$line" =~ ^\[SETUP\]\ link\ skipped\ path=.*\ reason=(reparse-point|redirected)$ ]]; then
    echo "ok   skipped: $1"
  else
    echo "FAIL no skip line for $1"; run_log | grep -F "link skipped" || true
    failures=$((failures + 1))
  fi
}
victims_untouched() {
  check "$1: nothing behind a link created, changed or deleted" "$VICTIMS_BEFORE" "$(victims_state)"
}

echo "== first install with the links in place"
run_installer --sessiz
check_installed "-"
skipped 'C:\KORVANTA'
skipped "$INSTALL_WIN\\zorv-remote.exe"
run_lacks "legacy removed .*zorv-remote.exe$"
run_lacks "old_install_path cleaned C:\\\\KORVANTA"
victims_untouched "first install"

echo "== reinstall over the running product: its markers meet the two linked marker folders"
run_installer --sessiz
check_installed "$VERSION"
skipped 'C:\indirilenler\logs\expected-shutdown.json'
skipped 'C:\ProgramData\Korvanta\logs\expected-shutdown.json'
victims_untouched "reinstall"

echo "== C:\\KORVANTA on the live install folder"
rm "$C/KORVANTA"
ln -s "$INSTALL_DIR" "$C/KORVANTA"
run_installer --sessiz
check_installed "$VERSION"
skipped 'C:\KORVANTA'
victims_untouched "reinstall with C:\\KORVANTA on the install folder"

echo "== the installer's copy held by another program: the copy fails and says so"
wine "$STANDIN_TOOL_WIN" hold-file "$SETUP_COPY_WIN" 600000 exclusive </dev/null >"$C/holder.out" 2>&1 &
holder=$!
for _ in $(seq 1 200); do grep -q holding "$C/holder.out" 2>/dev/null && break; sleep 0.05; done
run_installer --sessiz
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
check "held copy: exit code" 0 "$RC"
check "held copy: failure logged" "[SETUP] self copy failed path=$SETUP_COPY_WIN error=" \
  "$(run_log | grep -F '[SETUP] self copy failed' | head -n 1 | cut -c1-$((37 + ${#SETUP_COPY_WIN})))"
check "held copy: still there" "$(sha256sum <"$SETUP_EXE")" "$(sha256sum <"$INSTALL_DIR/KorvantaSetup.exe")"

echo "== uninstall with the staging folder a link"
ln -s "$VICTIMS/staging" "$INSTALL_DIR/.update"
run_installer "$SETUP_COPY_WIN" --uninstall
check "uninstall exit code" 0 "$RC"
check "programs removed" "" "$(cd "$INSTALL_DIR" && ls Korvanta.exe KorvantaService.exe KorvantaAgent.exe 2>/dev/null || true)"
skipped "$INSTALL_WIN\\.update"
skipped 'C:\ProgramData\Korvanta\logs\expected-shutdown.json'
check "the links themselves stay" "yes yes yes yes" \
  "$(for l in "$C/KORVANTA" "$C/ProgramData/Korvanta/logs" "$C/indirilenler/logs" "$INSTALL_DIR/.update"; do
       [ -L "$l" ] && echo -n yes || echo -n no; [ "$l" != "$INSTALL_DIR/.update" ] && echo -n ' '; done)"
victims_untouched "uninstall"
