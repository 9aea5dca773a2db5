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
source "$(dirname "${BASH_SOURCE[0]}")/../harness/e2e.sh"

APP_WIN='C:\Program Files\Korvanta\Korvanta.exe'
SERVICE_WIN='C:\Program Files\Korvanta\KorvantaService.exe'
AGENT_WIN='C:\Program Files\Korvanta\KorvantaAgent.exe'
TOOL_WIN="$STANDIN_TOOL_WIN"
EVENTS_WIN="$STANDIN_EVENTS_WIN"
MUTEX='Local\Korvanta.SingleInstance'

stop_setup() {  # stop_setup <name>
  e2e_machine "$1" persistent
  SETUP_LOG="$C/probe/setup.log"
  EVENTS="$C/standin-events.log"
  mkdir -p "$C/probe" "$C/ProgramData/KorvantaStandin"
  cp "$PROBE_EXE" "$C/probe/stop_probe.exe"
  cp "$STANDINS/tool/standin_tool.exe" "$C/"
  knobs ""
}

# The three stand-ins at their installed places.
install_programs() {
  mkdir -p "$C/Program Files/Korvanta"
  cp "$STANDINS"/Korvanta.exe "$STANDINS"/KorvantaService.exe "$STANDINS"/KorvantaAgent.exe \
     "$C/Program Files/Korvanta/"
}

# run_probe <operation> [args]: a fresh setup.log; sets OUT (the driver's output) and RC.
run_probe() {
  rm -f "$SETUP_LOG"
  set +e
  OUT=$(wine_capture 'C:\probe\stop_probe.exe' 'C:\probe\setup.log' "$@")
  RC=$?
  set -e
  echo "   stop_probe $*: $(echo "$OUT" | tr '\n' ' ')"
}

# event_pid <regex>: the pid of the first event-log line matching "<program> pid=N <regex>".
event_pid() { sed -nE "s/^[a-z-]+ pid=([0-9]+) $1/\1/p" "$EVENTS" | head -1; }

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
