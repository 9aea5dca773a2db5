# Shared pieces of the stop-sequence end-to-end scripts (sourced, bash).
# Usage of a script: <script> <wine-root> <stop_probe.exe> <standins folder> [rstrtmgr.dll]
# Each script gets its own Wine "machine" with a persistent wineserver (the service must outlive
# the command that starts it), the test driver in C:\probe, the stand-in programs at hand and
# their event log; the machine is always dropped at exit.
set -euo pipefail

export KORVANTA_WINE_ROOT="$(realpath -m "$1")"
PROBE_EXE="$(realpath "$2")"
STANDINS="$(realpath "$3")"
RM_DLL="${4:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../harness/prefix.sh"

APP_WIN='C:\Program Files\Korvanta\Korvanta.exe'
SERVICE_WIN='C:\Program Files\Korvanta\KorvantaService.exe'
AGENT_WIN='C:\Program Files\Korvanta\KorvantaAgent.exe'
TOOL_WIN='C:\standin_tool.exe'
EVENTS_WIN='C:\standin-events.log'
MUTEX='Local\Korvanta.SingleInstance'

failures=0
stop_setup() {  # stop_setup <name>
  STOP_NAME="$1-$$"
  trap 'stop_finish' EXIT
  export WINEPREFIX
  WINEPREFIX="$(korvanta_new_prefix "$STOP_NAME")"
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  C="$WINEPREFIX/drive_c"
  SETUP_LOG="$C/probe/setup.log"
  EVENTS="$C/standin-events.log"
  mkdir -p "$C/probe" "$C/ProgramData/KorvantaStandin"
  cp "$PROBE_EXE" "$C/probe/stop_probe.exe"
  cp "$STANDINS/tool/standin_tool.exe" "$C/"
  knobs ""
}

stop_finish() {
  local rc=$?
  korvanta_drop_prefix "$STOP_NAME"
  if [ "$failures" -ne 0 ]; then
    echo "FAILED: $failures check(s)"
    exit 1
  fi
  exit "$rc"
}

# The three stand-ins at their installed places.
install_programs() {
  mkdir -p "$C/Program Files/Korvanta"
  cp "$STANDINS"/Korvanta.exe "$STANDINS"/KorvantaService.exe "$STANDINS"/KorvantaAgent.exe \
     "$C/Program Files/Korvanta/"
}

# knobs <lines>: the stand-ins' knobs; their event log always goes to C:\standin-events.log.
knobs() {
  printf 'app.log=%s\nservice.log=%s\nagent.log=%s\n%b' "$EVENTS_WIN" "$EVENTS_WIN" "$EVENTS_WIN" \
    "$1" >"$C/ProgramData/KorvantaStandin/knobs.txt"
}

tool() { set +e; wine "$TOOL_WIN" "$@" </dev/null 2>/dev/null | tr -d '\r'; local r=${PIPESTATUS[0]}; set -e; return "$r"; }
start_bg() { wine "$@" </dev/null >/dev/null 2>&1 & }

# run_probe <operation> [args]: a fresh setup.log; sets OUT (the driver's output) and RC.
run_probe() {
  rm -f "$SETUP_LOG"
  set +e
  OUT=$(wine 'C:\probe\stop_probe.exe' 'C:\probe\setup.log' "$@" </dev/null 2>/dev/null | tr -d '\r')
  RC=${PIPESTATUS[0]}
  set -e
  echo "   stop_probe $*: $(echo "$OUT" | tr '\n' ' ')"
}

# wait_event <regex> [ms]: true once a line of the stand-ins' event log matches.
wait_event() {
  local deadline=$(( $(date +%s%N) / 1000000 + ${2:-10000} ))
  while [ $(( $(date +%s%N) / 1000000 )) -lt "$deadline" ]; do
    grep -Eq "$1" "$EVENTS" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
# event_pid <regex>: the pid of the first event-log line matching "<program> pid=N <regex>".
event_pid() { sed -nE "s/^[a-z-]+ pid=([0-9]+) $1/\1/p" "$EVENTS" | head -1; }

check() {  # check <what> <expected> <actual>
  if [ "$2" == "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   $3"
    failures=$((failures + 1))
  fi
}
# has_line <exact line>: the setup log holds that line.
has_line() {
  if grep -Fxq -- "$1" "$SETUP_LOG"; then
    echo "ok   log: $1"
  else
    echo "FAIL log has no line: $1"; echo "---- setup.log:"; cat "$SETUP_LOG"; echo "----"
    failures=$((failures + 1))
  fi
}
count_lines() { grep -Fxc -- "$1" "$SETUP_LOG" || true; }
count_matching() { grep -Ec -- "$1" "$SETUP_LOG" || true; }
# summary: the summary block as written.
summary() { sed -n '/^INSTALL SHUTDOWN SUMMARY$/,$p' "$SETUP_LOG"; }
