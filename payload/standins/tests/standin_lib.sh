# Shared pieces of the stand-ins' end-to-end tests (sourced, bash).
# Usage of a test script: <script> <wine-root> <standins-build-folder> [expected version]
# Gives each script its own Wine "machine" with a persistent wineserver (services must outlive
# the commands that start them), the stand-ins copied to C:\Program Files\Korvanta, helpers to
# run them and the tool, and per-phase timings. The prefix is always dropped at exit.
set -Eeuo pipefail
# The last command that failed, reported if the script stops on an unexpected error.
last_error=""
trap 'last_error="line $LINENO: $BASH_COMMAND"' ERR

export KORVANTA_WINE_ROOT="$(realpath -m "$1")"
STANDINS="$(realpath "$2")"
EXPECTED_VERSION="${3:-0.31.55.0}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../tests/harness/e2e.sh"

INSTALL_DIR='C:\Program Files\Korvanta'
APP="$INSTALL_DIR\\Korvanta.exe"
SERVICE="$INSTALL_DIR\\KorvantaService.exe"
AGENT="$INSTALL_DIR\\KorvantaAgent.exe"
TOOL="$STANDIN_TOOL_WIN"
APP_EVENT='Local\Korvanta.Shutdown'
AGENT_EVENT='Global\Korvanta.AgentShutdown'
MUTEX='Local\Korvanta.SingleInstance'
LOG_WIN="$STANDIN_EVENTS_WIN"

phase_name=""
phase_start=0
suite_start=$(date +%s%N)

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# standin_setup <prefix name>: new machine, server up, programs copied, empty knobs.
standin_setup() {
  E2E_AT_EXIT=standin_at_exit
  e2e_machine "$1" persistent
  LOG="$C/standin-events.log"
  mkdir -p "$C/Program Files/Korvanta" "$C/old" "$C/ProgramData/KorvantaStandin"
  cp "$STANDINS"/Korvanta.exe "$STANDINS"/KorvantaService.exe "$STANDINS"/KorvantaAgent.exe \
     "$C/Program Files/Korvanta/"
  cp "$STANDINS"/old/*.exe "$C/old/"
  cp "$STANDINS"/tool/standin_tool.exe "$C/"
  knobs ""
}

standin_at_exit() {  # standin_at_exit <exit code>: the last phase's time, what stopped it
  end_phase
  [ "$1" -ne 0 ] && echo "ABORTED (exit $1) after: $last_error"
  echo "total: $(( ($(date +%s%N) - suite_start) / 1000000 )) ms"
}

phase() {
  end_phase
  phase_name="$1"
  phase_start=$(now_ms)
  echo "== $phase_name"
}
end_phase() {
  [ -n "$phase_name" ] && echo "   ($phase_name: $(( $(now_ms) - phase_start )) ms)"
  phase_name=""
}

win() { wine "$@" </dev/null 2>/dev/null; }
# Runs the program, prints nothing, sets $rc to its exit code.
run_rc() { set +e; wine "$@" </dev/null >/dev/null 2>&1; rc=$?; set -e; }
# The tool with its output discarded; sets $rc to its exit code.
tool_rc() { set +e; tool "$@" >/dev/null; rc=$?; set -e; }

# start_holder <tool hold command...>: runs the tool in the background and returns once it
# holds (it prints "holding"); fails the check after 10 s.
start_holder() {
  local out="$C/holder-$RANDOM.out" deadline=$(( $(now_ms) + 10000 ))
  wine "$TOOL" "$@" </dev/null >"$out" 2>&1 &
  while [ "$(now_ms)" -lt "$deadline" ]; do
    grep -q holding "$out" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "FAIL holder did not start: $*"
  failures=$((failures + 1))
}

# wait_log <extended regex> [timeout ms]: true once a line of the event log matches.
wait_log() {
  local deadline=$(( $(now_ms) + ${2:-5000} ))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    grep -Eq "$1" "$LOG" 2>/dev/null && return 0
    sleep 0.05
  done
  grep -Eq "$1" "$LOG" 2>/dev/null
}
check_log() {  # check_log <description> <regex> [timeout ms]
  if wait_log "$2" "${3:-10000}"; then
    echo "ok   $1"
  else
    echo "FAIL $1: no event log line matches '$2'"
    echo "---- event log:"; cat "$LOG" 2>/dev/null || true; echo "----"
    failures=$((failures + 1))
  fi
}
clear_log() { : >"$LOG"; }
