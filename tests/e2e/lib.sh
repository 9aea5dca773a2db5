# Shared pieces of the end-to-end scripts (sourced): a private Wine machine per test, dropped
# on exit, and small assertions that print what differed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../harness/prefix.sh"

# e2e_machine NAME: sets PREFIX, DRIVE_C and INSTALL_DIR for a fresh copy of the template and
# drops it when the script exits.
e2e_machine() {
  E2E_NAME="$1-$$"
  PREFIX=$(korvanta_new_prefix "$E2E_NAME")
  DRIVE_C="$PREFIX/drive_c"
  INSTALL_DIR="$DRIVE_C/Program Files/Korvanta"
  export WINEPREFIX="$PREFIX"
  trap 'korvanta_drop_prefix "$E2E_NAME"' EXIT
}

# run_setup ARGS...: runs the installer, sets RC to its exit code.
run_setup() {
  set +e
  wine "$SETUP_EXE" "$@" </dev/null >/dev/null 2>&1
  RC=$?
  set -e
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

expect_eq() {  # expect_eq WHAT EXPECTED ACTUAL
  [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
}
