#!/usr/bin/env bash
# End to end: moves scheduled with schedule_replace_at_reboot are left alone until the next
# system start and carried out by it (under Wine: the next wineserver start), replacing an
# existing target and creating a missing one, and emptying the staging folder.
# Usage: files_reboot_replace.sh <wine-root> <files_probe.exe>
set -euo pipefail
export KORVANTA_WINE_ROOT="$1"
probe="$2"
source "$(dirname "$0")/../harness/e2e.sh"

# One server until the restart: a server that ended by itself between two commands (a few idle
# seconds on a loaded machine) would be a restart in the middle of the scheduling. Its end and
# the next start are the system restart under test.
e2e_machine files-reboot-replace persistent
install="$C/Program Files/Korvanta"
mkdir -p "$install/.update" "$C/probe"
cp "$probe" "$C/probe/files_probe.exe"
printf 'eski uygulama' >"$install/Korvanta.exe"
printf 'yeni uygulama' >"$install/.update/Korvanta.exe"
printf 'yeni ajan' >"$install/.update/KorvantaAgent.exe"

probe_run() {
  wine_capture 'C:\probe\files_probe.exe' 'C:\probe\setup.log' "$@"
}

I='C:\Program Files\Korvanta'
check "schedule existing target" "ok" "$(probe_run schedule "$I\\.update\\Korvanta.exe" "$I\\Korvanta.exe")"
check "schedule missing target" "ok" \
  "$(probe_run schedule "$I\\.update\\KorvantaAgent.exe" "$I\\KorvantaAgent.exe")"
check "nothing logged" "" "$(cat "$C/probe/setup.log" 2>/dev/null || true)"
check "before the restart: target untouched" "eski uygulama" "$(cat "$install/Korvanta.exe")"
check "before the restart: staged files stay" "2" "$(ls "$install/.update" | wc -l)"

# The next system start.
wineserver -k
wineserver -w
wine cmd /c exit >/dev/null 2>&1
check "after the restart: target replaced" "yeni uygulama" "$(cat "$install/Korvanta.exe")"
check "after the restart: missing target created" "yeni ajan" "$(cat "$install/KorvantaAgent.exe")"
check "after the restart: staging folder empty" "0" "$(ls -A "$install/.update" | wc -l)"
check "after the restart: no backup" "" "$(ls "$install" | grep '\.bak$' || true)"
