# A private X display for tests that open windows (sourced, bash). Sets DISPLAY; the server is
# stopped by korvanta_stop_xvfb (call it from the test's EXIT trap).
# korvanta_start_xvfb [WxHxDEPTH]: the screen, 1280x800x24 unless given.
korvanta_start_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${1:-1280x800x24}" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  KORVANTA_XVFB_PID=$!
  local number
  read -r -t 20 number <"$fifo" || { rm -f "$fifo"; echo "Xvfb did not start" >&2; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$number"
}

korvanta_stop_xvfb() {
  [ -n "${KORVANTA_XVFB_PID:-}" ] && kill "$KORVANTA_XVFB_PID" 2>/dev/null || true
}

# korvanta_wait_window NAME [SECONDS]: prints the id of the first visible window whose title
# is NAME, waiting for it to appear.
korvanta_wait_window() {
  local deadline=$((SECONDS + ${2:-30})) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.3
  done
  return 1
}
