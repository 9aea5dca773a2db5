#!/usr/bin/env bash
# End to end on a Wine machine with the test-only Restart Manager stand-in beside the driver: a
# program outside the product keeps the installed agent open, and the Restart Manager names it
# (and a pid-0 holder). Nothing is killed; three passes fail on the lock test, each logging its
# retry line, and the error names the foreign holder but never the pid-0 one.
source "$(dirname "$0")/stop_lib.sh"
[ -n "$RM_DLL" ] || { echo "usage: $0 <wine-root> <stop_probe.exe> <standins> <rstrtmgr.dll>"; exit 64; }
stop_setup stop-foreign
install_programs
cp "$(realpath "$RM_DLL")" "$C/probe/rstrtmgr.dll"
export KORVANTA_RM_SCRIPT='C:\probe\rm.txt' KORVANTA_RM_RECORD='C:\probe\rm-calls.txt'
cat >"$C/probe/rm.txt" <<'SCRIPT'
holder pid=4242 type=1 session=1 status=1 app=Backup Agent
holder pid=0 type=1000 session=0 status=1 app=System
SCRIPT

# The real lock: a program with no product name holds the agent with read sharing only.
set +e
wine "$TOOL_WIN" hold-file "$AGENT_WIN" 120000 </dev/null >"$C/hold.out" 2>/dev/null &
set -e
for _ in $(seq 100); do grep -q holding "$C/hold.out" 2>/dev/null && break; sleep 0.1; done
check "agent held open" "LOCKED" "$(tool file-locked "$AGENT_WIN")"

run_probe stop
check "result" "result=ERROR text=Korvanta disi kilit: 4242:Backup Agent" "$(echo "$OUT" | head -1)"
has_line "[RESTART MANAGER] before count=2"
has_line "[RESTART MANAGER] after_shutdown count=2"
has_line "[RESTART MANAGER] file_lock pid=4242 app=Backup Agent svc= session=1 restartable=false status=1"
has_line "[RESTART MANAGER] file_lock pid=0 app=System svc= session=0 restartable=false status=1"
check "three passes" "[SETUP] retry=1 remaining_rm=2 foreign=2
[SETUP] retry=2 remaining_rm=2 foreign=2
[SETUP] retry=3 remaining_rm=2 foreign=2" "$(grep -E '^\[SETUP\] retry=' "$SETUP_LOG")"
check "nothing killed" "0" "$(count_matching 'shutdown_method=')"
check "the lock wait failed on the agent in every test" "4" \
  "$(count_matching '^\[SETUP LOCK TEST\] file=C:\\Program Files\\Korvanta\\KorvantaAgent.exe attempt=1 result=LOCK win32_error=32$')"
check "one summary" "1" "$(count_lines 'INSTALL SHUTDOWN SUMMARY')"
check "summary" "restart_manager_before=2 restart_manager_after=2
remaining_lock_holders=2
lock_test_app=OK
lock_test_service=OK
lock_test_agent=LOCK
replace_started=NO" "$(summary | tail -6)"
check "Restart Manager asked to shut the holders down once, without force" "1" \
  "$(grep -c '^RmShutdown session=[0-9]* flags=0 files=3' "$C/probe/rm-calls.txt" || true)"
echo "   $(echo "$OUT" | grep elapsed_ms)"
