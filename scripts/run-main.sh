#!/usr/bin/env bash
# The main job on a fresh machine: installs the Debian packages, builds KorvantaSetup.exe, runs
# it silently ("--sessiz") on a throwaway Wine machine, then shows what it did: its exit code,
# the installer log, the files it left in the install folder, the service's state, the running
# product programs, the uninstall entry and the autostart value.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset windows >/dev/null
# The stand-ins' tool only reads the machine's process list for the report below.
cmake --build --preset windows --target KorvantaSetup standin_tool

export KORVANTA_WINE_ROOT="$PWD/build/windows/wine"
source tests/harness/prefix.sh
name="main-job-$$"
prefix=$(korvanta_new_prefix "$name")
trap 'korvanta_drop_prefix "$name"' EXIT
export WINEPREFIX="$prefix"
# One wineserver for the whole "machine", so the service outlives the installer.
korvanta_start_server || true
install_dir="$prefix/drive_c/Program Files/Korvanta"

echo "== KorvantaSetup.exe --sessiz on a fresh Wine machine ($prefix)"
set +e
wine build/windows/KorvantaSetup.exe --sessiz </dev/null >/dev/null 2>&1
rc=$?
set -e
echo "exit code: $rc"
echo
echo "== C:\\Program Files\\Korvanta\\setup.log"
cat "$install_dir/setup.log" 2>/dev/null || echo "(no log)"
echo
echo "== C:\\Program Files\\Korvanta"
(cd "$install_dir" 2>/dev/null && find . -mindepth 1 -printf '%y %10s  %P\n' | sort -k3) || echo "(no install folder)"
echo
echo "== service KorvantaService"
wine sc query KorvantaService </dev/null 2>/dev/null | tr -d '\r' | grep -E 'SERVICE_NAME|STATE' || echo "(not installed)"
echo
echo "== running product programs"
cp build/windows/standins/tool/standin_tool.exe "$prefix/drive_c/"
for program in KorvantaService.exe KorvantaAgent.exe Korvanta.exe; do
  echo "$program pids=$(wine 'C:\standin_tool.exe' pids "$program" </dev/null 2>/dev/null | tr -d '\r')"
done
echo
echo "== uninstall entry and autostart"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvanta' </dev/null 2>/dev/null | tr -d '\r' | sed '/^$/d' || echo "(no uninstall entry)"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v ZORV-REMOTE </dev/null 2>/dev/null | tr -d '\r' | sed '/^$/d' || echo "(no autostart value)"
