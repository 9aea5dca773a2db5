# Shared pieces of the end-to-end scripts (sourced, bash): a private Wine machine per script,
# dropped when the script exits, checks that count their failures and turn them into the exit
# code, and the stand-in programs' tool and knobs.
#   KORVANTA_WINE_ROOT must be set before sourcing (see prefix.sh).
source "$(dirname "${BASH_SOURCE[0]}")/prefix.sh"

failures=0
E2E_NAME=""
# A function run at exit (with the script's exit code) before the machine is dropped: stopping
# an X server, closing a timing, ...
E2E_AT_EXIT=""

# e2e_machine NAME [persistent]: a fresh copy of the template prefix as WINEPREFIX, C its
# drive_c, dropped at exit. With "persistent" the machine gets one wineserver that outlives
# every command (services must outlive the command that starts them); it and its system
# processes (service manager, services) get /dev/null as standard handles, so they keep no
# pipe of the test open.
e2e_machine() {
  E2E_NAME="$1-$$"
  trap e2e_finish EXIT
  export WINEPREFIX
  WINEPREFIX="$(korvanta_new_prefix "$E2E_NAME")"
  C="$WINEPREFIX/drive_c"
  if [ "${2:-}" == persistent ]; then
    korvanta_start_server || fail "no persistent wineserver for $E2E_NAME"
  fi
}

# The EXIT trap: the script's own exit hook, the machine dropped, and a non-zero exit when any
# check failed.
e2e_finish() {
  local rc=$?
  if [ -n "$E2E_AT_EXIT" ]; then "$E2E_AT_EXIT" "$rc" || true; fi
  if [ -n "$E2E_NAME" ]; then korvanta_drop_prefix "$E2E_NAME"; fi
  if [ "$failures" -ne 0 ]; then
    echo "FAILED: $failures check(s)"
    exit 1
  fi
  if [ "$rc" -eq 0 ]; then echo "all checks passed"; fi
  exit "$rc"
}

check() {  # check <what> <expected> <actual>: counted; the script goes on either way
  if [ "$2" == "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   $3"
    failures=$((failures + 1))
  fi
}

fail() {  # fail <message>: stops the script at once
  echo "FAIL: $*" >&2
  exit 1
}

# Starts a Windows program in the background (its handles on /dev/null).
start_bg() { wine "$@" </dev/null >/dev/null 2>&1 & }

# start_bg_present <process name> <program> [args]: starts the program in the background as
# start_bg does, keeping Wine's error lines, then waits up to 10 s for the process. A start lost
# inside Wine (the process never appears; seen once under load) is reported with those lines and
# made once more, as wine_capture does for the drivers.
# Only for programs a second copy of which gives way to the first (the single-instance
# application). Test equipment: the installer itself is never started through it.
start_bg_present() {
  local name="$1" err="$WINEPREFIX/start-stderr.$BASHPID" attempt
  shift
  for attempt in 1 2; do
    WINEDEBUG=-all,err+all wine "$@" </dev/null >/dev/null 2>"$err" &
    if tool wait-process "$name" present 10000 >/dev/null; then return 0; fi
    echo "start_bg_present: $* did not appear (attempt $attempt)" >&2
    sed 's/^/  | /' "$err" >&2
  done
  return 1
}

# The stand-in programs' tool and event log, at the places every stand-in test puts them.
STANDIN_TOOL_WIN='C:\standin_tool.exe'
STANDIN_EVENTS_WIN='C:\standin-events.log'

# wine_capture <program> [args]: runs one of the project's test drivers, prints its output
# without CRs, returns its exit code. Each driver writes "started" to stderr as its first act.
# A run that failed without it never got as far as the program (a start lost inside Wine): that
# is reported on stderr with Wine's error lines and the driver runs once more. A driver that
# started and then failed or crashed is never run again. Test equipment only; the product
# itself is never run twice behind a test's back.
wine_capture() {
  local err="$WINEPREFIX/capture-stderr.$BASHPID" attempt r out
  for attempt in 1 2; do
    r=0
    out=$(WINEDEBUG=-all,err+all wine "$@" </dev/null 2>"$err") || r=$?
    if [ "$r" -eq 0 ] || tr -d '\r' <"$err" | grep -qx started; then break; fi
    echo "wine_capture: $* did not start, exit code $r (attempt $attempt)" >&2
    sed 's/^/  | /' "$err" >&2
  done
  rm -f "$err"
  if [ -n "$out" ]; then printf '%s\n' "$out" | tr -d '\r'; fi
  return "$r"
}

# tool <command> [args]: runs the stand-in tool, prints its output, returns its exit code.
# Every answer of the tool is a line on standard output; its own failures (exit code 3) go to
# standard error.
tool() { wine_capture "$STANDIN_TOOL_WIN" "$@"; }

# knobs <lines>: replaces the stand-ins' knobs file; the event log knobs of all three programs
# always point at C:\standin-events.log so the checks can read what happened.
knobs() {
  printf 'app.log=%s\nservice.log=%s\nagent.log=%s\n%b' "$STANDIN_EVENTS_WIN" \
    "$STANDIN_EVENTS_WIN" "$STANDIN_EVENTS_WIN" "$1" >"$C/ProgramData/KorvantaStandin/knobs.txt"
}

# wait_event <regex> [ms]: true once a line of the stand-ins' event log ($EVENTS) matches.
wait_event() {
  local deadline=$(( $(date +%s%N) / 1000000 + ${2:-10000} ))
  while [ $(( $(date +%s%N) / 1000000 )) -lt "$deadline" ]; do
    grep -Eq "$1" "$EVENTS" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
