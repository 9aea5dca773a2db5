#!/usr/bin/env bash
# The silent mode on a fresh machine and again on the same machine: exit code 2 while the
# install cannot complete, the payload line with the real sizes of the embedded files, the
# failure's full text, and both runs' lines kept in order in setup.log. Also: the uninstall
# switch wins over the silent one and always exits 0.
# Usage: silent_log.sh <KorvantaSetup.exe> <wine root> <app> <service> <agent>
SETUP_EXE="$1"
export KORVANTA_WINE_ROOT="$2"
source "$(dirname "$0")/lib.sh"
app_bytes=$(stat -c %s "$3")
service_bytes=$(stat -c %s "$4")
agent_bytes=$(stat -c %s "$5")

setup_machine silent-log
payload_line="[SETUP] app_payload_version=0.31.55 service_payload_version=0.31.55 agent_payload_version=0.31.55 app_bytes=$app_bytes service_bytes=$service_bytes agent_bytes=$agent_bytes"

run_setup --sessiz
expect_eq "first run exit code" 2 "$RC"
# The launch line of a first run is lost: the install folder did not exist yet.
expected=$(printf '%s\n' "$payload_line" "[SETUP] sessiz hata=kurulum adimlari bu surumde yok")
expect_eq "log after the first run" "$expected" "$(cat "$INSTALL_DIR/setup.log")"

run_setup unrelated --sessiz
expect_eq "second run exit code" 2 "$RC"
expected=$(printf '%s\n' "$expected" "[SETUP] launch_args=--sessiz launch_mode=SILENT" \
  "$payload_line" "[SETUP] sessiz hata=kurulum adimlari bu surumde yok")
expect_eq "log after the second run" "$expected" "$(cat "$INSTALL_DIR/setup.log")"
# LF line ends only.
! grep -q $'\r' "$INSTALL_DIR/setup.log" || fail "CR found in setup.log"

run_setup --sessiz --uninstall
expect_eq "uninstall exit code" 0 "$RC"
tail -n 1 "$INSTALL_DIR/setup.log" | grep -q '^\[SETUP\] uninstall' || fail "uninstall did not run"
echo "silent_log: ok"
