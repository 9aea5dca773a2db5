#!/usr/bin/env bash
# End to end: the installer's Restart Manager calls, through the real Win32 imports, reach a
# scripted Restart Manager stand-in planted beside the program (tests/rm_standin), and the
# holders it reports come back whole, more than 16 of them included (the one regrow).
# Without the stand-in, Wine's own Restart Manager reports nobody.
# Usage: files_rm_standin.sh <wine-root> <files_probe.exe> <rstrtmgr.dll>
set -euo pipefail
export KORVANTA_WINE_ROOT="$1"
probe="$2"
standin="$3"
source "$(dirname "$0")/../harness/e2e.sh"

e2e_machine files-rm-standin
unset WINEDLLOVERRIDES

dir="$C/probe"
mkdir -p "$dir"
cp "$probe" "$dir/files_probe.exe"
export KORVANTA_RM_SCRIPT='C:\probe\rm.txt' KORVANTA_RM_RECORD='C:\probe\rm-calls.txt'
programs=('C:\Program Files\Korvanta\Korvanta.exe' 'C:\Program Files\Korvanta\KorvantaService.exe'
          'C:\Program Files\Korvanta\KorvantaAgent.exe')

run_probe() {  # run_probe <command> [args...]: fresh log and record, prints the probe's output
  rm -f "$dir/setup.log" "$dir/rm-calls.txt"
  wine_capture 'C:\probe\files_probe.exe' 'C:\probe\setup.log' "$@"
}

file_lines=$(printf '[RESTART MANAGER] file=%s\n' "${programs[@]}")

# 1. Wine's own Restart Manager: three file lines, nobody holds anything.
check "system stub: no holders" "holders=0" "$(run_probe holders "${programs[@]}")"
check "system stub: file lines only" "$file_lines" "$(cat "$dir/setup.log")"

# 2. The stand-in beside the program (no DLL override): two scripted holders.
cp "$standin" "$dir/rstrtmgr.dll"
cat >"$dir/rm.txt" <<'SCRIPT'
# a foreign program and the product's service
holder pid=4242 type=1 session=1 status=1 app=Backup Agent
holder pid=77 type=3 session=0 restartable=1 status=65 service=KorvantaService app=Korvanta Service
SCRIPT
check "stand-in: two holders" "holders=2" "$(run_probe holders "${programs[@]}")"
check "stand-in: log lines" "$file_lines
[RESTART MANAGER] pid=4242 app_name=Backup Agent service_name= session_id=1 restartable=false status=1
[RESTART MANAGER] pid=77 app_name=Korvanta Service service_name=KorvantaService session_id=0 restartable=true status=65" \
  "$(cat "$dir/setup.log")"
check "stand-in: one session, 16 entries asked, session ended" "RmStartSession result=0 session=1
RmRegisterResources session=1 files=3
RmGetList session=1 capacity=16 needed=2 returned=2 result=0
RmEndSession session=1" "$(cat "$dir/rm-calls.txt")"

# 3. Forty holders: the first call asks for 16, gets ERROR_MORE_DATA, the second gets all 40.
printf 'holder pid=5000 type=1000 session=1 copies=40 app=Tarayici Eklentisi\n' >"$dir/rm.txt"
check "40 holders: all returned" "holders=40" "$(run_probe holders "${programs[@]}")"
check "40 holders: one holder line each" "40" "$(grep -c '^\[RESTART MANAGER\] pid=' "$dir/setup.log")"
check "40 holders: first and last" "[RESTART MANAGER] pid=5000 app_name=Tarayici Eklentisi service_name= session_id=1 restartable=false status=1
[RESTART MANAGER] pid=5039 app_name=Tarayici Eklentisi service_name= session_id=1 restartable=false status=1" \
  "$(grep '^\[RESTART MANAGER\] pid=' "$dir/setup.log" | sed -n '1p;$p')"
check "40 holders: one regrow, no third call" "RmGetList session=1 capacity=16 needed=40 returned=0 result=234
RmGetList session=1 capacity=40 needed=40 returned=40 result=0" "$(grep '^RmGetList' "$dir/rm-calls.txt")"

# 4. Shutdown: a polite request (flags 0) over the three files; its result is logged.
check "shutdown: result" "result=0" "$(run_probe shutdown "${programs[@]}")"
check "shutdown: recorded" "RmShutdown session=1 flags=0 files=3 result=0" \
  "$(grep '^RmShutdown' "$dir/rm-calls.txt")"
check "shutdown: log" "[RESTART MANAGER] RmShutdown err=0" "$(cat "$dir/setup.log")"
printf 'shutdown_result=351\n' >>"$dir/rm.txt"
check "shutdown refused: result" "result=351" "$(run_probe shutdown "${programs[@]}")"
check "shutdown refused: log" "[RESTART MANAGER] RmShutdown err=351" "$(cat "$dir/setup.log")"

# 5. No session: the listing degrades to an empty list with its line.
printf 'start_result=5\n' >"$dir/rm.txt"
check "no session: empty" "holders=0" "$(run_probe holders "${programs[@]}")"
check "no session: line" "[RESTART MANAGER] RmStartSession FAIL" "$(cat "$dir/setup.log")"
