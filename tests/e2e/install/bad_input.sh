#!/usr/bin/env bash
# Hostile surroundings at the installer's edges, each ending the way the installer promises and
# none in a crash: an install folder path taken by a file, a very long argument and lone UTF-16
# surrogates on the command line, a read-only installer log, a config.json that is a folder,
# held by another program, too large or nested too deep, and a machine without a MachineGuid or
# a host name (the device number is then random, not the digest of nothing).
source "$(dirname "$0")/lib.sh"
install_machine install-bad-input
CONFIG="$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json"

# expect_failure <case> <start of the failure text>: exit code 2 and the failure logged.
expect_failure() {
  check "$1: exit code" 2 "$RC"
  check "$1: failure logged" "[SETUP] sessiz hata=$2" "$(run_log | tail -n 1 | cut -c1-$((20 + ${#2})))"
}
sum() { sha256sum <"$1"; }

echo "== the install folder's path is a file"
printf 'not a folder' >"$INSTALL_DIR"
run_installer --sessiz
check "file in the way: exit code" 2 "$RC"
check "file in the way: left as it was" "not a folder" "$(cat "$INSTALL_DIR")"
check "file in the way: nothing started" "[] [] []" \
  "$(tool pids Korvanta.exe) $(tool pids KorvantaAgent.exe) $(tool pids KorvantaService.exe)"
run_installer --uninstall
check "file in the way: uninstall exit code" 0 "$RC"
check "file in the way: still there after the uninstall" "not a folder" "$(cat "$INSTALL_DIR")"
rm -f "$INSTALL_DIR"

echo "== a very long argument (30000 characters)"
LOG_MARK=$(log_count)
RC=0
wine "$DOWNLOAD_WIN" --sessiz "$(head -c 30000 /dev/zero | tr '\0' x)" </dev/null >/dev/null 2>&1 || RC=$?
check_installed "-"

# tool_run <args...>: the installer from the download folder through the stand-in tool, whose
# "\uXXXX" puts any UTF-16 unit on the command line; sets RC like run_installer.
tool_run() {
  LOG_MARK=$(log_count)
  # Its output goes to a file: the application the installer launches would keep a pipe open.
  wine "$STANDIN_TOOL_WIN" run "$DOWNLOAD_WIN" "$@" </dev/null >"$C/run.out" 2>&1 || true
  RC=$(tr -d '\r' <"$C/run.out" | sed -n 's/^exit=//p')
  echo "   KorvantaSetup $*: exit $RC"
}
echo "== lone surrogates, alone and around the switches"
tool_run '\uD800' --sessiz '\uDC00' '--uninstall\uDFFF' '\uDBFF--sessiz'
check_installed "$VERSION"

echo "== a read-only installer log"
log_before=$(sum "$SETUP_LOG")
# Wine shows a file without write permission as read-only; the tests run as root, whom only
# the immutable flag refuses, as the read-only attribute refuses every account on Windows.
chmod a-w "$SETUP_LOG"
if chattr +i "$SETUP_LOG" 2>/dev/null || [ "$(id -u)" -ne 0 ]; then
  run_installer --sessiz
  chattr -i "$SETUP_LOG" 2>/dev/null || true
  check "read-only log: exit code" 0 "$RC"
  check "read-only log: unchanged" "$log_before" "$(sum "$SETUP_LOG")"
  check "read-only log: service" RUNNING "$(tool service-state KorvantaService)"
  check "read-only log: application running" yes "$(running Korvanta.exe 5000)"
else
  echo "   skipped: this file system has no immutable flag, and root writes read-only files"
fi
chmod u+w "$SETUP_LOG"

config_before=$(sum "$CONFIG")
mv "$CONFIG" "$CONFIG.saved"
echo "== config.json is a folder"
mkdir "$CONFIG"
run_installer --sessiz
expect_failure "folder" "config okunamadi: "
check "folder: still a folder" yes "$([ -d "$CONFIG" ] && echo yes || echo no)"
rmdir "$CONFIG"
mv "$CONFIG.saved" "$CONFIG"

echo "== config.json held by another program with no sharing"
wine "$STANDIN_TOOL_WIN" hold-file 'C:\users\'"$WINE_USER"'\AppData\Roaming\ZORV-REMOTE\config.json' \
  600000 exclusive </dev/null >"$C/holder.out" 2>&1 &
holder=$!
for _ in $(seq 1 200); do grep -q holding "$C/holder.out" 2>/dev/null && break; sleep 0.05; done
run_installer --sessiz
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
expect_failure "held" "config okunamadi: "
check "held: the system's sharing error" yes "$(run_log | tail -n 1 | grep -q '(os error 32)$' && echo yes || echo no)"
check "held: unchanged" "$config_before" "$(sum "$CONFIG")"

mv "$CONFIG" "$CONFIG.saved"
echo "== config.json larger than any configuration (300 MB, sparse)"
truncate -s 300M "$CONFIG"
run_installer --sessiz
expect_failure "huge" "config okunamadi: file too large (314572800 bytes)"
check "huge: unchanged" 314572800 "$(stat -c %s "$CONFIG")"

echo "== config.json nested a million levels deep (1 MB of brackets)"
head -c 1000000 /dev/zero | tr '\0' '[' >"$CONFIG"
run_installer --sessiz
expect_failure "deep" "config json bozuk: "
check "deep: unchanged" 1000000 "$(stat -c %s "$CONFIG")"
mv "$CONFIG.saved" "$CONFIG"

echo "== neither a MachineGuid nor a host name"
# Wine keeps both in the registry. The host name is written when the machine starts (this
# machine stays up); a MachineGuid is put back into its key by every program that starts, so
# the whole key goes.
wine reg delete 'HKLM\SOFTWARE\Microsoft\Cryptography' /f </dev/null >/dev/null 2>&1 ||
  fail "could not delete the MachineGuid's key"
wine reg delete 'HKLM\System\CurrentControlSet\Services\Tcpip\Parameters' /v Hostname /f \
  </dev/null >/dev/null 2>&1 || fail "could not delete the host name"
# The digest of empty material, the number every such machine would share.
digest_of_nothing=$(python3 -c 'import hashlib; print("%09d" % (int.from_bytes(hashlib.sha256(b"").digest()[:8], "big") % 10**9))')
ids=()
for attempt in 1 2; do
  rm -f "$CONFIG"
  run_installer --sessiz
  check "no machine names ($attempt): exit code" 0 "$RC"
  ids+=("$(python3 -c 'import json,sys; c=json.load(open(sys.argv[1])); print(c["device_id"], c["display_name"])' "$CONFIG")")
done
echo "   device numbers: ${ids[*]}"
check "no machine names: fallback device name" "ZORV-PC ZORV-PC" "${ids[0]#* } ${ids[1]#* }"
check "no machine names: nine digits" yes \
  "$([[ "${ids[0]%% *}" =~ ^[0-9]{9}$ && "${ids[1]%% *}" =~ ^[0-9]{9}$ ]] && echo yes || echo no)"
check "no machine names: not the digest of nothing" no \
  "$([ "${ids[0]%% *}" == "$digest_of_nothing" ] || [ "${ids[1]%% *}" == "$digest_of_nothing" ] && echo yes || echo no)"
check "no machine names: still no MachineGuid" no \
  "$(wine reg query 'HKLM\SOFTWARE\Microsoft\Cryptography' /v MachineGuid </dev/null >/dev/null 2>&1 && echo yes || echo no)"
check "no machine names: a new number each time" yes "$([ "${ids[0]%% *}" != "${ids[1]%% *}" ] && echo yes || echo no)"
