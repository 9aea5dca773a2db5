#!/usr/bin/env bash
# Planted DLLs: the installer is started from a folder that also holds a DLL named like each
# system DLL it may load that is not a KnownDLL (read from its static and delay-load import
# tables, and the DLL names in its bytes that code loads by name, such as libgcrypt's
# NETAPI32.DLL), with Wine told to prefer such DLLs to its builtin copies (WINEDLLOVERRIDES n,b), so
# that a program importing them statically, or loading them before it limits the DLL search,
# runs the planted copy as Windows would. The planted DLL leaves a marker when its DllMain runs:
# no marker may appear. The installer must still start and read its payload, and every planted
# name it did load (Wine's loaddll trace) must come from the system directory.
# Usage: planted_dlls.sh <KorvantaSetup.exe> <wine root> <planted.dll>
SETUP_EXE="$(realpath "$1")"
export KORVANTA_WINE_ROOT; KORVANTA_WINE_ROOT="$(realpath "$2")"
PLANTED_DLL="$(realpath "$3")"
source "$(dirname "$0")/lib.sh"
here="$(cd "$(dirname "$0")" && pwd)"

mapfile -t dlls < <(/usr/bin/python3 "$here/../exe/pe_imports.py" "$SETUP_EXE")
[ "${#dlls[@]}" -gt 0 ] || fail "no DLLs beyond the KnownDLLs read from $SETUP_EXE"
echo "planted: ${dlls[*]}"

# A persistent wineserver: once the install runs to its end, the service it starts must outlive
# the installer's process.
e2e_machine planted-dlls persistent
INSTALL_DIR="$C/Program Files/Korvanta"
downloads="$C/users/Public/Downloads"
mkdir -p "$downloads"
cp "$SETUP_EXE" "$downloads/KorvantaSetup.exe"
for dll in "${dlls[@]}"; do cp "$PLANTED_DLL" "$downloads/$dll"; done
overrides=$(IFS=,; echo "${dlls[*]%.dll}")

trace="$WINEPREFIX/loaddll.txt"
# run_planted ARGS...: the installer from the download folder, Wine's DLL loads kept in $trace.
run_planted() {
  set +e
  (cd "$downloads" && WINEDLLOVERRIDES="$overrides=n,b" WINEDEBUG=-all,+loaddll \
     wine 'C:\users\Public\Downloads\KorvantaSetup.exe' "$@" </dev/null >/dev/null 2>>"$trace")
  set -e
}
run_planted --sessiz
run_planted --sessiz --uninstall

for dll in "${dlls[@]}"; do
  # The marker carries the name the loader asked for (RstrtMgr.DLL): compared without case.
  if [ -n "$(find "$downloads" -maxdepth 1 -iname "$dll.ran")" ]; then
    check "$dll not run from the installer's folder" "no marker" "DllMain of the planted $dll ran"
  else
    check "$dll not run from the installer's folder" "no marker" "no marker"
  fi
  # Where Wine took each planted name from, when the installer loaded it at all.
  from=$(tr -d '\r' <"$trace" | grep -i "Loaded L\"[^\"]*\\\\$dll\"" |
           sed 's/.*Loaded L"\([^"]*\)".*/\1/; s/\\\\/\\/g' | sort -u || true)
  echo "     $dll loaded from: ${from:-(not loaded)}"
  outside=$(printf '%s\n' "$from" | grep -vix "c:\\\\windows\\\\system32\\\\$dll" || true)
  check "$dll loaded from the system directory only" "" "$outside"
done

# The runs were real: the installer started and read its payload (the uninstall run does not).
read_payload=no
grep -q '_payload_version=' "$INSTALL_DIR/setup.log" 2>/dev/null && read_payload=yes
check "installer started and read its payload" yes "$read_payload"
