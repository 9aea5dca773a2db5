#!/usr/bin/env bash
# Installs that cannot complete, made so through the stand-ins' knobs and the machine: each
# stops at its step with its own text and exit code 2, and the next run starts over. Then an
# uninstall whose service program never returns while a program file is held by something
# outside the product: it gives up on the one, leaves the other, and does everything else.
source "$(dirname "$0")/lib.sh"
OLD_PAYLOAD_SETUP="$(realpath "$4")"
install_machine install-failures
mkdir -p "$C/eski"
cp "$OLD_PAYLOAD_SETUP" "$C/eski/KorvantaSetup.exe"

# expect_failure <text>: the run failed with that text, logged as its last line.
expect_failure() {
  check "exit code ($1)" 2 "$RC"
  check "last line ($1)" "[SETUP] sessiz hata=$1" "$(run_log | tail -n 1)"
}

echo "== the service program never returns from its registration"
knobs "service.register_hang=1\n"
run_installer --sessiz
expect_failure "hizmet kurulamadı"
check "the registration given up on after its limit" 1 \
  "$(run_log | grep -Ec '^\[SETUP SERVICE\] registration timeout limit_ms=120000 pid=[0-9]+ still_alive=false$')"
check "it hung" yes "$(grep -q '^service pid=[0-9]* hanging$' "$EVENTS" && echo yes || echo no)"
check "the hung program is gone" "[]" "$(tool pids KorvantaService.exe)"
check "within the limit and the kill" yes "$([ "$RUN_SECONDS" -ge 120 ] && [ "$RUN_SECONDS" -le 150 ] && echo yes || echo no)"

echo "== the service program refuses to register"
knobs "service.register_exit=1\n"
run_installer --sessiz
expect_failure "hizmet kurulamadı"
check "service" MISSING "$(tool service-state KorvantaService)"

echo "== the service is registered but left stopped"
knobs "service.leave_stopped=1\n"
run_installer --sessiz
expect_failure "sistem hizmeti baslamadi"
check "service" STOPPED "$(tool service-state KorvantaService)"

echo "== no agent comes up"
knobs "service.no_agent=1\n"
run_installer --sessiz
expect_failure "agent hazir olmadi"
check "service" RUNNING "$(tool service-state KorvantaService)"
check "no agent" "[]" "$(tool pids KorvantaAgent.exe)"

echo "== a payload of another version"
knobs ""
run_installer 'C:\eski\KorvantaSetup.exe' --sessiz
expect_failure "surum dogrulanamadi"
check "only the first target's version line" \
  "[SETUP] file=$APP_WIN version=0.31.54 expected=$VERSION" "$(run_log | grep '^\[SETUP\] file=')"

echo "== the current user's Run key is missing"
wine reg delete "$RUN_KEY" /f </dev/null >/dev/null 2>&1 || fail "could not delete the Run key"
run_installer --sessiz
expect_failure "acilis kaydi yazilamadi"
check "Run key not created" no "$(reg_key_exists "$RUN_KEY" && echo yes || echo no)"
run_lacks "autostart HKCU Run=YES"

echo "== the Run key back: the next run repairs the install"
wine reg add "$RUN_KEY" /f </dev/null >/dev/null 2>&1 || fail "could not add the Run key"
run_installer --sessiz
check_installed "$VERSION"

echo "== uninstall: the service program never returns, the application's file is held"
knobs "service.uninstall_hang=1\n"
hold_out="$C/holder.out"
wine "$STANDIN_TOOL_WIN" hold-file "$APP_WIN" 600000 </dev/null >"$hold_out" 2>&1 &
holder=$!
for i in $(seq 1 200); do grep -q holding "$hold_out" 2>/dev/null && break; sleep 0.05; done
run_installer "$SETUP_COPY_WIN" --uninstall
kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true
check "uninstall exit code" 0 "$RC"
check "the unregistration given up on after its limit" 1 \
  "$(run_log | grep -Ec '^\[SETUP SERVICE\] unregistration timeout limit_ms=60000 pid=[0-9]+ still_alive=false$')"
check "the hung program is gone" "[]" "$(tool pids KorvantaService.exe)"
check "held program stays, the others go" "Korvanta.exe" "$(cd "$INSTALL_DIR" && ls -- *.exe | grep -v KorvantaSetup | tr '\n' ' ' | sed 's/ $//')"
check "uninstall entry gone" no "$(reg_key_exists "$UNINSTALL_KEY" && echo yes || echo no)"
check "shortcuts gone" "" "$(shortcut_folders | while IFS= read -r f; do ls "$f"/*.lnk 2>/dev/null; done)"
