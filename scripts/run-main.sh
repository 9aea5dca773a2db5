#!/usr/bin/env bash
# The main job on a fresh machine: installs the Debian packages, builds KorvantaSetup.exe, runs
# it silently ("--sessiz") on a throwaway Wine machine, then shows what it did: its exit code,
# the installer log and the files it left in the install folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target KorvantaSetup

export KORVANTA_WINE_ROOT="$PWD/build/windows/wine"
source tests/harness/prefix.sh
name="main-job-$$"
prefix=$(korvanta_new_prefix "$name")
trap 'korvanta_drop_prefix "$name"' EXIT
install_dir="$prefix/drive_c/Program Files/Korvanta"

echo "== KorvantaSetup.exe --sessiz on a fresh Wine machine ($prefix)"
set +e
WINEPREFIX="$prefix" wine build/windows/KorvantaSetup.exe --sessiz </dev/null >/dev/null 2>&1
rc=$?
set -e
echo "exit code: $rc"
echo
echo "== C:\\Program Files\\Korvanta\\setup.log"
cat "$install_dir/setup.log" 2>/dev/null || echo "(no log)"
echo
echo "== C:\\Program Files\\Korvanta"
(cd "$install_dir" 2>/dev/null && find . -mindepth 1 -printf '%y %10s  %P\n' | sort -k3) || echo "(no install folder)"
