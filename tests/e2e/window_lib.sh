# Shared pieces of the end-to-end scripts that drive the installer window under Xvfb (sourced):
# a machine with its own display, starting the installer and finding its window, clicking and
# typing in client coordinates, screenshots of the client area and colour checks on them.
# Usage of a script: <script> <KorvantaSetup.exe> <wine root> <standins folder> [output folder]
set -euo pipefail
SETUP_EXE="$(realpath "$1")"
export KORVANTA_WINE_ROOT="$(realpath -m "$2")"
STANDINS="$(realpath "$3")"
OUT="$(realpath -m "${4:-.}")"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../harness/xvfb.sh"

WINDOW_TITLE="Korvanta Kurulum"
SYSTEM_PYTHON=/usr/bin/python3

window_at_exit() { korvanta_stop_xvfb; }

# window_machine NAME [persistent]: a private X display (XVFB_SCREEN, default 1280x800x24), then a fresh machine (see
# setup_machine) with the stand-ins' tool and an empty knobs file. The display comes first: a
# persistent wineserver's desktop process binds to the display it was started with.
window_machine() {
  E2E_AT_EXIT=window_at_exit
  korvanta_start_xvfb "${XVFB_SCREEN:-1280x800x24}" || fail "no X display"
  setup_machine "$@"
  mkdir -p "$C/ProgramData/KorvantaStandin" "$OUT"
  cp "$STANDINS/tool/standin_tool.exe" "$C/"
  knobs ""
}

# install_flow_ready: whether this installer really installs. Until the install steps land, its
# transaction stops with "kurulum adimlari bu surumde yok" and a test that needs the identity
# form, or an install that takes time, skips (CTest's skip code 77).
install_flow_ready() { ! grep -aq "kurulum adimlari bu surumde yok" "$SETUP_EXE"; }
require_install_flow() {
  if ! install_flow_ready; then
    echo "SKIP: this build's install transaction does not install yet"
    exit 77
  fi
}

# window_start [args]: starts the installer in the background (SETUP_PID) and waits for its
# window (WINDOW).
window_start() {
  wine "$SETUP_EXE" "$@" </dev/null >/dev/null 2>&1 &
  SETUP_PID=$!
  WINDOW=$(korvanta_wait_window "$WINDOW_TITLE" 60) || fail "no window titled $WINDOW_TITLE appeared"
}

# window_wait_exit [seconds]: waits for the installer to end; RC = its exit code. Fails when it
# is still running after the time.
window_wait_exit() {
  local deadline=$((SECONDS + ${1:-60}))
  while kill -0 "$SETUP_PID" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
      shot "$OUT/timeout.png" 2>/dev/null || true
      fail "the installer did not end within ${1:-60} s (last screen: $OUT/timeout.png)"
    fi
    sleep 0.2
  done
  set +e
  wait "$SETUP_PID"
  RC=$?
  set -e
}

window_gone() { ! xdotool search --onlyvisible --name "^$WINDOW_TITLE\$" >/dev/null 2>&1; }

# click X Y: a left click at client coordinates of the installer window.
click() {
  xdotool mousemove --window "$WINDOW" "$1" "$2" click 1
  sleep 0.3
}

# type_text TEXT: types into the focused control.
type_text() {
  xdotool type --delay 60 --window "$WINDOW" "$1"
  sleep 0.3
}

# shot FILE: the client area of the installer window.
shot() { import -window "$WINDOW" "$1"; }

# colour_count FILE X Y W H RRGGBB [tolerance]: pixels within the box whose colour is within
# the tolerance (per channel, default 24) of RRGGBB.
colour_count() {
  "$SYSTEM_PYTHON" - "$@" <<'PY'
import subprocess, sys
path, x, y, w, h, rgb = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
tol = int(sys.argv[7]) if len(sys.argv) > 7 else 24
want = [int(rgb[i:i + 2], 16) for i in (0, 2, 4)]
raw = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                     check=True, capture_output=True).stdout
n = 0
for i in range(0, len(raw) - 2, 3):
    if all(abs(raw[i + k] - want[k]) <= tol for k in range(3)):
        n += 1
print(n)
PY
}

# expect_colour WHAT FILE X Y W H RRGGBB MIN: at least MIN pixels of that colour in the box.
expect_colour() {
  local n
  n=$(colour_count "$2" "$3" "$4" "$5" "$6" "$7")
  [ "$n" -ge "$8" ] || fail "$1: $n pixels of #$7 in ${5}x${6}+${3}+${4} of $2, expected at least $8"
  echo "ok   $1 ($n px)"
}

# expect_no_colour WHAT FILE X Y W H RRGGBB: no pixel of that colour in the box.
expect_no_colour() {
  local n
  n=$(colour_count "$2" "$3" "$4" "$5" "$6" "$7" 8)
  [ "$n" -eq 0 ] || fail "$1: $n pixels of #$7 in ${5}x${6}+${3}+${4} of $2, expected none"
  echo "ok   $1"
}

# Colours of the window, as RRGGBB.
BACKGROUND=e8eef6
TEXT=122043
SECONDARY=6a7a96
BORDER=7a8fb0
ACCENT=2c72fd
DONE=168a57
ERROR=c63f4d

# The installed configuration and log of the test machine.
config_json() { echo "$C/users/${USER:-$(id -un)}/AppData/Roaming/ZORV-REMOTE/config.json"; }
setup_log_file() { echo "$INSTALL_DIR/setup.log"; }

# wait_colour WHAT X Y W H RRGGBB MIN [SECONDS]: waits until the window shows at least MIN
# pixels of that colour in the box (a screen has appeared). The screenshot that showed it stays
# in $WINEPREFIX/live.png (the last one, on time-out).
wait_colour() {
  local deadline=$((SECONDS + ${8:-120})) live="$WINEPREFIX/live.png"
  while :; do
    shot "$live"
    [ "$(colour_count "$live" "$2" "$3" "$4" "$5" "$6")" -ge "$7" ] && break
    [ $SECONDS -lt $deadline ] || fail "$1 did not appear (last screenshot $live)"
    sleep 0.3
  done
}
