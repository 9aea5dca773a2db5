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
    setsid wineserver -p </dev/null >/dev/null 2>&1 &
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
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

# The stand-in programs' tool and event log, at the places every stand-in test puts them.
STANDIN_TOOL_WIN='C:\standin_tool.exe'
STANDIN_EVENTS_WIN='C:\standin-events.log'

# tool <command> [args]: runs the stand-in tool, prints its output, returns its exit code.
# Every answer of the tool is a line on standard output with exit code 0, 1 or 2. Anything
# else (the tool's own failure, exit code 3, or Wine failing to start it) is reported on
# standard error with what the tool and Wine printed there, and the command is tried once
# more: the tool is test equipment, and one lost start of it on a loaded machine must not read
# as the product's fault.
tool() {
  local err="$WINEPREFIX/tool-stderr.$BASHPID" attempt r out
  for attempt in 1 2; do
    set +e
    out=$(WINEDEBUG=-all,err+all wine "$STANDIN_TOOL_WIN" "$@" </dev/null 2>"$err")
    r=$?
    set -e
    [ "$r" -le 2 ] && [ -n "$out" ] && break
    echo "tool $* (attempt $attempt): no answer, exit code $r" >&2
    sed 's/^/  | /' "$err" >&2
  done
  rm -f "$err"
  if [ -n "$out" ]; then printf '%s\n' "$out" | tr -d '\r'; fi
  return "$r"
}

# knobs <lines>: replaces the stand-ins' knobs file; the event log knobs of all three programs
# always point at C:\standin-events.log so the checks can read what happened.
knobs() {
  printf 'app.log=%s\nservice.log=%s\nagent.log=%s\n%b' "$STANDIN_EVENTS_WIN" \
    "$STANDIN_EVENTS_WIN" "$STANDIN_EVENTS_WIN" "$1" >"$C/ProgramData/KorvantaStandin/knobs.txt"
}
