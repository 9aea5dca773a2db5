# Shared pieces of the end-to-end scripts that run the installer itself (sourced): a private
# Wine machine per test (tests/harness/e2e.sh), dropped on exit, and assertions that stop the
# script at the first difference.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../harness/e2e.sh"

# setup_machine NAME: a fresh machine (WINEPREFIX, C) and INSTALL_DIR, the product's folder in it.
setup_machine() {
  e2e_machine "$1"
  INSTALL_DIR="$C/Program Files/Korvanta"
}

# run_setup ARGS...: runs the installer, sets RC to its exit code.
run_setup() {
  set +e
  wine "$SETUP_EXE" "$@" </dev/null >/dev/null 2>&1
  RC=$?
  set -e
}

expect_eq() {  # expect_eq WHAT EXPECTED ACTUAL
  [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
}
