#!/usr/bin/env bash
# A damaged download and a whole one. On a machine running the earlier release (0.31.54), a
# copy of the installer with one byte changed inside each program's stretch of the packed
# payload (where the contents list says it lies) refuses to install: exit 2, the damage logged
# naming the program, the earlier release left running and its files untouched. Then the
# whole installer upgrades, and the installed programs are byte for byte the listed ones.
# Usage: damaged.sh <wine root> <KorvantaSetup.exe> <standins> <old-payload installer> <contents list>
source "$(dirname "$0")/lib.sh"
CONTENTS="$(realpath "$5")"
contents_check() { /usr/bin/python3 "$HERE/../../release/installer_contents_check.py" "$@"; }
install_machine install-damaged

lay_down_release "$STANDINS/old"
installed_sums() {
  (cd "$INSTALL_DIR" && sha256sum Korvanta.exe KorvantaService.exe KorvantaAgent.exe | cut -c1-64 | tr '\n' ' ')
}
earlier_sums=$(installed_sums)
pids() { echo "$(tool pids Korvanta.exe) $(tool pids KorvantaService.exe) $(tool pids KorvantaAgent.exe)"; }
earlier_pids=$(pids)

stretches=$(contents_check locate "$CONTENTS" "$SETUP_EXE") || fail "no stretches in $CONTENTS"
[ "$(wc -l <<<"$stretches")" -eq 3 ] || fail "three stretches expected: $stretches"
while read -r name offset size; do
  damaged="$C/indirilenler/KorvantaSetup-$name"
  cp "$SETUP_EXE" "$damaged"
  at=$((offset + size / 2))
  byte=$(od -An -tu1 -j "$at" -N1 "$damaged" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 0x20)))" | dd of="$damaged" bs=1 seek="$at" conv=notrunc status=none
  check "$name: one byte changed" 1 "$(cmp -l "$SETUP_EXE" "$damaged" | wc -l)"
  run_installer "C:\\indirilenler\\KorvantaSetup-$name" --sessiz
  check "$name damaged: exit code" 2 "$RC"
  run_has "[SETUP] payload bozuk program=$name kontrol=gomulu"
  run_has "[SETUP] sessiz hata=kurulum dosyasi bozuk: $name: SHA-256 farkli"
  run_lacks "_payload_version=|SHUTDOWN SUMMARY|\\[SETUP SERVICE\\]"
  check "$name damaged: earlier programs untouched" "$earlier_sums" "$(installed_sums)"
  check "$name damaged: earlier release still running, same processes" "$earlier_pids" "$(pids)"
  check "$name damaged: no staging folder" no "$([ -e "$INSTALL_DIR/.update" ] && echo yes || echo no)"
done <<<"$stretches"

run_installer --sessiz
check_installed "0.31.54"
listed=$(awk '$1 ~ /^Korvanta(Service|Agent)?\.exe$/ { for (i = 2; i <= NF; i++) if ($i ~ /^sha256=/) printf "%s ", substr($i, 8) }' "$CONTENTS")
check "installed programs are the listed ones, byte for byte" "$listed" "$(installed_sums)"
