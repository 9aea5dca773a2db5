#!/usr/bin/env bash
# The interactive install from end to end under a real X display: a first install runs through
# the progress screen to the device form, a name typed at once replaces the proposed one, Tab
# and clicks move the focus frame, a short password
# is refused on the form, a valid name and password are stored (normalized name, an Argon2id
# hash that verifies for that password), the application is launched and the window closes with
# exit code 0. A second install offers the saved identity and "Eski bilgiler ile devam et" keeps
# it unchanged. Screenshots go to the given folder.
# Usage: window_install.sh <KorvantaSetup.exe> <wine root> <standins folder> <screenshot folder>
source "$(dirname "$0")/window_lib.sh"
require_install_flow
shots="$OUT"
window_machine window-install persistent

# --- first install ----------------------------------------------------------------------------
window_start
shot "$shots/progress.png"
expect_colour "progress card with the first step running" "$shots/progress.png" 30 160 12 12 "$ACCENT" 10

# The form: fields at y 164, 232 and 300 (36 high), one full-width button at y 420.
wait_colour "the device form" 16 164 408 1 "$ACCENT" 200
sleep 0.5
shot "$shots/form.png"
expect_colour "name field framed in the accent colour (focus)" "$shots/form.png" 40 164 300 1 "$ACCENT" 200
expect_no_colour "password field not focused" "$shots/form.png" 40 232 300 1 "$ACCENT"
# A name with a blank and a Turkish letter, typed right away: it replaces the proposal (which is
# selected), it is not written in front of it. The X input focus goes to the window first (no
# click: a click in the field would move the caret and drop the selection).
xdotool windowfocus --sync "$WINDOW" || true
type_text "ofis ş2"
xdotool key --window "$WINDOW" Tab
sleep 0.5
shot "$shots/form-tab.png"
expect_colour "Tab moves the focus frame to the password field" "$shots/form-tab.png" 40 232 300 1 "$ACCENT" 200
expect_no_colour "name field frame back to the border colour" "$shots/form-tab.png" 40 164 300 1 "$ACCENT"

# A 3-character password.
click 220 250
type_text "abc"
click 220 318
type_text "abc"
click 220 438
shot "$shots/form-error.png"
expect_colour "validation message in the error line" "$shots/form-error.png" 16 396 408 24 "$ERROR" 30
kill -0 "$SETUP_PID" || fail "the installer ended on a validation error"

# The password in both fields, then "Kaydet ve aç". On a loaded machine a synthetic key can get
# lost on its way through X and Wine (seen once as a repeat one character longer than the
# password): the form then says the two differ and stays open, and the fields are typed again.
# A lost key in both fields alike would still show below, where the hash must verify for the
# password meant.
for attempt in 1 2 3; do
  for field in 250 318; do
    click 220 "$field"
    xdotool key --window "$WINDOW" ctrl+a BackSpace
    sleep 0.3
    type_text "gizli şifre 7"
  done
  click 220 438
  for i in $(seq 1 50); do
    kill -0 "$SETUP_PID" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$SETUP_PID" 2>/dev/null || break
  shot "$shots/form-save-$attempt.png" 2>/dev/null || break
  [ "$(colour_count "$shots/form-save-$attempt.png" 16 396 408 24 "$ERROR" 30)" -gt 0 ] || break
  echo "     the form refused attempt $attempt (a key lost on the way): typing again"
done
window_wait_exit 90
check "first install exit code" 0 "$RC"
window_gone && check "window closed" yes yes || check "window closed" yes no

config="$(config_json)"
[ -f "$config" ] || fail "no config.json at $config"
name=$("$SYSTEM_PYTHON" -c 'import json,sys; c=json.load(open(sys.argv[1])); print(c.get("alias"), c.get("display_name"))' "$config")
check "normalized name stored as alias and display name" "OFIS-S2 OFIS-S2" "$name"
verify=$("$SYSTEM_PYTHON" - "$config" <<'PY'
import ctypes, json, sys
phc = json.load(open(sys.argv[1])).get("unattended_hash") or ""
lib = ctypes.CDLL("libargon2.so.1")
lib.argon2id_verify.argtypes = [ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t]
def ok(password):
    raw = password.encode()
    return lib.argon2id_verify(phc.encode(), raw, len(raw)) == 0
print(phc.startswith("$argon2id$"), ok("gizli şifre 7"), ok("gizli şifre 8"))
PY
)
check "Argon2id hash verifies for the typed password only" "True True False" "$verify"
log="$(setup_log_file)"
grep -qx "\[SETUP\] cihaz adi ve acilis bayragi yazildi" "$log" && check "identity log line" yes yes || check "identity log line" yes no
grep -q "gizli" "$log" "$config" && check "password absent from log and config" absent present || check "password absent from log and config" absent absent
grep -q "^\[SETUP\] hata=" "$log" && check "no failure logged" none present || check "no failure logged" none none
check "application launched" yes "$(tool wait-process Korvanta.exe present 10000 >/dev/null && echo yes || echo no)"
hash_before=$("$SYSTEM_PYTHON" -c 'import json,sys; print(json.load(open(sys.argv[1]))["unattended_hash"])' "$config")

# --- second install: the saved identity is offered and kept -------------------------------------
window_start
wait_colour "the saved identity screen" 16 264 408 1 "$BORDER" 200
sleep 0.5
shot "$shots/saved-identity.png"
expect_colour "saved name in the title font" "$shots/saved-identity.png" 16 160 408 28 "$TEXT" 30
expect_colour "second button 'Eski bilgiler ile devam et'" "$shots/saved-identity.png" 16 308 408 1 "$BORDER" 200
click 220 326
window_wait_exit 90
check "second install exit code" 0 "$RC"
after=$("$SYSTEM_PYTHON" -c 'import json,sys; c=json.load(open(sys.argv[1])); print(c["alias"], c["unattended_hash"] == sys.argv[2], c["autostart"])' "$config" "$hash_before")
check "saved identity kept" "OFIS-S2 True True" "$after"
grep -qx "\[SETUP\] eski cihaz adi ve sifre korundu" "$log" && check "keep log line" yes yes || check "keep log line" yes no
