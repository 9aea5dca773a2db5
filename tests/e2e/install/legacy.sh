#!/usr/bin/env bash
# What earlier, differently named releases left behind is cleaned by an install: legacy
# shortcuts, program files under old names in the install folder (a locked one stays but is
# still logged), program files in the old install folders (anything else there stays), the
# legacy uninstall keys. Then the installer run from its installed copy makes no copy of itself.
source "$(dirname "$0")/lib.sh"
install_machine install-legacy
LEGACY_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZORV-REMOTE'

user_desktop="$C/users/$WINE_USER/Desktop"
common_programs="$C/ProgramData/Microsoft/Windows/Start Menu/Programs"
mkdir -p "$user_desktop" "$common_programs" "$C/users/Public/Desktop"
echo old >"$user_desktop/ZORV Remote.lnk"
echo old >"$common_programs/Korvanta.lnk"
echo old >"$C/users/Public/Desktop/zorv-remote.lnk"
mkdir -p "$INSTALL_DIR" "$C/KORVANTA" "$C/Program Files/ZORV-REMOTE"
for f in zorv-remote.exe zorv-remote.exe.bak Korvanta.exe.tmp; do echo old >"$INSTALL_DIR/$f"; done
echo old >"$C/KORVANTA/zorv-remote.exe"
echo notes >"$C/KORVANTA/notlar.txt"
echo notes >"$C/Program Files/ZORV-REMOTE/beni-oku.txt"
wine reg add "$LEGACY_KEY" /v DisplayName /d "ZORV Remote" /f </dev/null >/dev/null 2>&1 ||
  fail "could not add the legacy key"

# One legacy file held open: its deletion fails, its line is written all the same.
wine "$STANDIN_TOOL_WIN" hold-file "$INSTALL_WIN\\Korvanta.exe.tmp" 600000 </dev/null >"$C/holder.out" 2>&1 &
HOLDER=$!
for i in $(seq 1 200); do grep -q holding "$C/holder.out" 2>/dev/null && break; sleep 0.05; done

run_installer --sessiz
kill "$HOLDER" 2>/dev/null || true; wait "$HOLDER" 2>/dev/null || true
check_installed "-"
check "only the product's shortcuts" "Korvanta.lnk" \
  "$(shortcut_folders | while IFS= read -r f; do ls "$f"/*.lnk 2>/dev/null; done | xargs -d '\n' -n1 basename | sort -u)"
for f in zorv-remote.exe zorv-remote.exe.bak Korvanta.exe.tmp; do
  run_has "[SETUP] legacy removed $INSTALL_WIN\\$f"
done
check "legacy files left" "Korvanta.exe.tmp" "$(cd "$INSTALL_DIR" && ls zorv-remote.exe zorv-remote.exe.bak Korvanta.exe.tmp 2>/dev/null)"
run_has "[SETUP] old_install_path cleaned C:\\KORVANTA"
run_lacks "old_install_path cleaned C:\\\\Program Files\\\\ZORV-REMOTE"
check "C:\\KORVANTA afterwards" "notlar.txt" "$(ls "$C/KORVANTA")"
check "C:\\Program Files\\ZORV-REMOTE afterwards" "beni-oku.txt" "$(ls "$C/Program Files/ZORV-REMOTE")"
check "legacy uninstall key gone" no "$(reg_key_exists "$LEGACY_KEY" && echo yes || echo no)"

echo "== run again from the installed copy"
touch -d '2001-02-03 04:05:06' "$INSTALL_DIR/KorvantaSetup.exe"
run_installer "$SETUP_COPY_WIN" --sessiz
check_installed "$VERSION"
check "installed copy not rewritten" "2001-02-03 04:05:06" "$(date -r "$INSTALL_DIR/KorvantaSetup.exe" '+%F %T')"
