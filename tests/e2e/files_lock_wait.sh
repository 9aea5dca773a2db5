#!/usr/bin/env bash
# End to end, in real time: a file that another process holds with read sharing only is
# locked for the installer; the lock wait gives up after just over 10 s with "kilit kalkmadi",
# and a replacement waits for a holder that leaves and then swaps the file in.
# Usage: files_lock_wait.sh <wine-root> <files_probe.exe>
set -euo pipefail
export KORVANTA_WINE_ROOT="$1"
probe="$2"
source "$(dirname "$0")/../harness/e2e.sh"

e2e_machine files-lock-wait persistent
install="$C/Program Files/Korvanta"
mkdir -p "$install/.update" "$C/probe"
cp "$probe" "$C/probe/files_probe.exe"
printf 'eski ajan' >"$install/KorvantaAgent.exe"
printf 'yeni ajan' >"$install/.update/KorvantaAgent.exe"
I='C:\Program Files\Korvanta'
log="$C/probe/setup.log"

probe_run() {
  wine_capture 'C:\probe\files_probe.exe' 'C:\probe\setup.log' "$@"
}

# Starts a holder of <path> for <ms> in the background and waits until it holds the file.
hold() {
  local out="$C/probe/hold.out"
  rm -f "$out"
  wine 'C:\probe\files_probe.exe' 'C:\probe\hold.log' hold "$1" "$2" >"$out" 2>/dev/null &
  holder=$!
  for _ in $(seq 100); do grep -q held "$out" 2>/dev/null && return 0; sleep 0.1; done
  fail "holder did not start"
}

check "free file" "OK" "$(probe_run lockstate "$I\\KorvantaAgent.exe")"
check "missing file" "MISSING" "$(probe_run lockstate "$I\\Korvanta.exe")"

hold "$I\\KorvantaAgent.exe" 30000
check "held by another process with read sharing" "LOCK" "$(probe_run lockstate "$I\\KorvantaAgent.exe")"
check "image of a running program" "LOCK" "$(probe_run lockstate 'C:\probe\files_probe.exe')"
rm -f "$log"
start=$(date +%s%N)
check "wait gives up" "error=kilit kalkmadi: $I\\KorvantaAgent.exe" \
  "$(probe_run wait "$I\\Korvanta.exe" "$I\\KorvantaAgent.exe")"
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
check "after just over 10 s" "yes" "$([ "$elapsed_ms" -ge 10000 ] && [ "$elapsed_ms" -lt 20000 ] && echo yes || echo "no: $elapsed_ms ms")"
attempts=$(grep -c "result=LOCK win32_error=32" "$log")
check "about a hundred attempts, all locked" "yes" \
  "$([ "$attempts" -ge 90 ] && [ "$attempts" -le 102 ] && echo yes || echo "no: $attempts")"
check "missing file skipped" "0" "$(grep -c 'Korvanta.exe ' "$log" || true)"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

hold "$I\\KorvantaAgent.exe" 2000
rm -f "$log"
check "replace waits for the holder" "ok" \
  "$(probe_run replace "$I\\.update\\KorvantaAgent.exe" "$I\\KorvantaAgent.exe")"
wait "$holder" 2>/dev/null || true
check "first attempt locked" "[SETUP LOCK TEST] file=$I\\KorvantaAgent.exe attempt=1 result=LOCK win32_error=32" \
  "$(head -1 "$log")"
check "last attempt free" "result=OK win32_error=0" "$(tail -1 "$log" | grep -o 'result=.*')"
check "swapped in" "yeni ajan" "$(cat "$install/KorvantaAgent.exe")"
check "no backup left" "" "$(ls "$install" | grep '\.bak$' || true)"
