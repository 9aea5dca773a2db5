#!/usr/bin/env bash
# Upgrades cut short: the earlier release runs, a silent upgrade starts and is killed (SIGKILL of
# its Wine process, as a power cut or a task manager would end it) at one moment, then the
# installer runs again. The second run must succeed and leave what an uninterrupted upgrade
# leaves: the same files and versions, the service, the entries, one of each product process;
# config.json is never torn, and once written its identity never changes.
#
# Each moment gets a machine of its own. A moment is a time after the start or the first sign
# of a step: a log line, a file or folder appearing, a stand-in's event. Every second moment
# starts with a config.json of an earlier install, so both the creation of the configuration
# and its later save are cut. In the "held" moment config.json, grown long by the desktop
# application's lists, is held open by another program the way the C runtime opens files: the
# save cannot move its new file into place and copies it over instead, and the kill lands in
# that copy. config.json is then torn until the next run, which finishes the save from the
# whole config.json.tmp.
#
# Usage: interrupted.sh <wine root> <KorvantaSetup.exe> <standins> <old payload setup>
#                       [short|long]
#   short (the suite's): three moments, in staging, in service registration and in the
#   configuration's save (its copy over a held config.json).
#   long: those and 37 more (41 in all), spread by time over the whole run and by the steps' signs
#   (about 30 s per moment); prints a table of the moments and what the second run found.
source "$(dirname "$0")/lib.sh"
VARIANT="${5:-short}"
# How long an uninterrupted upgrade of the stand-ins takes here, for the timed moments.
RUN_MS="${KORVANTA_RUN_MS:-7000}"

CONFIG_REL="users/$WINE_USER/AppData/Roaming/ZORV-REMOTE"
FIXTURE_DIR="$KORVANTA_WINE_ROOT/interrupted-config-$$"
mkdir -p "$FIXTURE_DIR"
E2E_AT_EXIT=drop_fixture
drop_fixture() { rm -rf "$FIXTURE_DIR"; }

# config_identity <file>: the identity fields of a configuration, one per line; "torn" when
# the file is not a whole configuration, "none" when it is missing.
config_identity() {
  [ -e "$1" ] || { echo none; return; }
  python3 - "$1" <<'EOF'
import json, sys
keys = ["device_id", "ed25519_seed_hex", "tls_cert_pem", "tls_key_pem", "server_addr",
        "unattended_hash", "autostart", "display_name", "alias", "account_token",
        "account_email", "saved_secrets", "recent_targets", "theme"]
try:
    with open(sys.argv[1], "rb") as f:
        config = json.loads(f.read().decode("utf-8"))
    assert list(config) == keys, list(config)
except Exception as e:
    print("torn:", e)
    sys.exit(0)
for key in keys[:4]:
    print(key, config[key].replace("\n", "|"))
EOF
}

# pid_count <image>: how many processes of that name run.
pid_count() { tool pids "$1" | tr -cd ',[0-9]\n' | awk -F, '{ print ($0 == "" ? 0 : NF) }'; }

# dotted3 <a.b.c.d or ->: the version as the upgrade summary writes it.
dotted3() { if [ "$1" == "-" ]; then echo -; else echo "${1%.*}"; fi; }

# wait_moment <kind> <arg> <pid>: returns once the moment is reached (0), or 1 when the
# installer ended first or the moment did not come within 60 s.
wait_moment() {
  local kind="$1" arg="$2" pid="$3" start_ms=$(( $(date +%s%N) / 1000000 ))
  local deadline=$((start_ms + 60000)) now
  exec 7<> <(:)
  while kill -0 "$pid" 2>/dev/null; do
    now=$(( $(date +%s%N) / 1000000 ))
    case "$kind" in
      time) [ $((now - start_ms)) -ge "$arg" ] && return 0 ;;
      log) grep -Eq -- "$arg" <(run_log) && return 0 ;;
      path) compgen -G "$C/$arg" >/dev/null && return 0 ;;
      event) grep -Eq -- "$arg" "$EVENTS" 2>/dev/null && return 0 ;;
      # A save lasts milliseconds: inotify catches it, and the watcher kills at once.
      file|held) IFS=: read -r folder name event <<<"$arg"
            python3 "$HERE/kill_on_file.py" "$pid" "$C/$folder" "$name" "$event" 60
            return ;;
    esac
    [ "$now" -lt "$deadline" ] || return 1
    read -rt 0.003 -u 7 || true
  done
  return 1
}

# The moments: <kind> <arg> <label>.
MOMENTS=(
  "path Program?Files/Korvanta/.update staging:folder-created"
  "event install-elevated service-registration:service-program-started"
  "held $CONFIG_REL:config.json:modified config-save:copy-over-held-file"
)
if [ "$VARIANT" == long ]; then
  MOMENTS+=(
    "file $CONFIG_REL:config.json.tmp:appears config-save:tmp-being-written"
    "path users/Public/Desktop/Korvanta.lnk shell-entries:public-desktop-link"
    "log ^\[SETUP\]?app_payload_version= start:payload-logged"
    "log ^\[SETUP.SERVICE\]?initial_state= stop:service-state-read"
    "event service.pid=[0-9]+.stop.requested stop:service-stopping"
    "log ^\[SETUP\]?event?set stop:shutdown-event-set"
    "log ^INSTALL?SHUTDOWN?SUMMARY$ stop:summary"
    "path Program?Files/Korvanta/.update/Korvanta.exe staging:app-staged"
    "file Program?Files/Korvanta/.update:KorvantaAgent.exe:appears staging:agent-being-written"
    "log ^\[SETUP.LOCK.TEST\] replacement:lock-probe"
    "file Program?Files/Korvanta/.update:KorvantaService.exe:appears staging:service-being-written"
    "file Program?Files/Korvanta:KorvantaService.exe.bak:appears replacement:service-backup-made"
    "file Program?Files/Korvanta:KorvantaAgent.exe:appears replacement:agent-swapped-in"
    "file Program?Files/Korvanta:Korvanta.exe.bak:appears replacement:app-backup-made"
    "file Program?Files/Korvanta:KorvantaSetup.exe:appears self-copy:being-written"
    "log ^\[SETUP\]?file= replacement:version-check"
    "event service.pid=[0-9]+.service.running service-registration:service-running"
    "event agent.pid=[0-9]+.started service-registration:agent-started"
    "path ProgramData/Microsoft/Windows/Start?Menu/Programs/Korvanta.lnk shell-entries:start-menu-link"
    "log ^UPGRADE?SUMMARY$ shell-entries:upgrade-summary"
    "log ^\[SETUP\]?old_ui_count_before_launch= old-process-check"
    "log ^\[SETUP\]?autostart autostart-written"
    "log ^\[SETUP\]?dosyalar?hazir config-loaded"
    "file $CONFIG_REL:config.json.tmp:close config-save:tmp-written-not-moved"
    "file $CONFIG_REL:config.json.tmp:moved config-save:moved-into-place"
    "log ^\[SETUP\]?launch_args=none launch:begun"
  )
  # Timed moments spread over the whole run; a few milliseconds of jitter each.
  for i in $(seq 0 11); do
    MOMENTS+=("time $((100 + i * RUN_MS / 12 + RANDOM % 200)) time")
  done
fi

n=0
ROWS=()
for moment in "${MOMENTS[@]}"; do
  read -r kind arg label <<<"$moment"
  # Glob and regex arguments spell blanks as '?' or '.' so a moment stays one word.
  arg="${arg//\?/ }"
  [ "$kind" == path ] && arg="${arg// /?}"
  n=$((n + 1))
  [ -n "$E2E_NAME" ] && korvanta_drop_prefix "$E2E_NAME"
  install_machine "install-interrupted-$n"
  knobs ""
  config="$C/$CONFIG_REL/config.json"
  with_config=no
  if { [ $((n % 2)) -eq 0 ] || [ "$kind" == held ]; } && [ -f "$FIXTURE_DIR/config.json" ]; then
    mkdir -p "$(dirname "$config")"
    cp "$FIXTURE_DIR/config.json" "$config"
    with_config=yes
  fi
  holder=""
  if [ "$kind" == held ]; then
    [ "$with_config" == yes ] || fail "no earlier config.json for the held moment"
    # 4000 recent connections: the copy takes several writes.
    python3 -c 'import json, sys
p = sys.argv[1]
c = json.load(open(p, encoding="utf-8"))
c["recent_targets"] = [{"device_id": "%09d" % i, "name": "bilgisayar-%d" % i, "takma_ad": "",
                        "last_success_unix": 1700000000 + i, "favori": False, "buluttan": False}
                       for i in range(4000)]
open(p, "w", encoding="utf-8").write(json.dumps(c, indent=2))' "$config"
    wine "$STANDIN_TOOL_WIN" hold-file 'C:\users\'"$WINE_USER"'\AppData\Roaming\ZORV-REMOTE\config.json' \
      600000 readwrite </dev/null >"$C/holder.out" 2>&1 &
    holder=$!
    for _ in $(seq 1 200); do grep -q holding "$C/holder.out" 2>/dev/null && break; sleep 0.05; done
    grep -q holding "$C/holder.out" || fail "config.json was not held"
  fi
  # The configuration's folder is there when the first save is watched: the watch needs it.
  [ "$kind" == file ] && mkdir -p "$(dirname "$config")"
  identity_before=$(config_identity "$config")
  lay_down_release "$STANDINS/old"
  : >"$EVENTS"  # from here on, only this run's events

  echo "== moment $n: $label ($kind $arg), earlier config.json: $with_config"
  LOG_MARK=$(log_count)
  start_ms=$(( $(date +%s%N) / 1000000 ))
  wine "$DOWNLOAD_WIN" --sessiz </dev/null >/dev/null 2>&1 &
  pid=$!
  reached=yes
  wait_moment "$kind" "$arg" "$pid" || reached=no
  kill -9 "$pid" 2>/dev/null || true
  killed_rc=0
  wait "$pid" 2>/dev/null || killed_rc=$?
  at_ms=$(( $(date +%s%N) / 1000000 - start_ms ))
  last_line=$(run_log | tail -n 1)
  state="app=$(tool version "$APP_WIN" | awk '{print $1}') update=$([ -d "$INSTALL_DIR/.update" ] && echo yes || echo no) tmp=$([ -e "$config.tmp" ] && echo yes || echo no)"
  echo "   killed after $at_ms ms (moment reached: $reached, exit $killed_rc); last log line: $last_line; $state"
  [ "$killed_rc" -eq 137 ] || echo "   note: the installer was not killed (it had ended)"

  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; fi
  identity_killed=$(config_identity "$config")
  if [ "$kind" == held ] && grep -q '^torn' <<<"$identity_killed"; then
    # The copy was cut: the whole config.json.tmp is what the next run finishes the save from.
    echo "   config.json torn by the kill inside the copy"
    identity_killed=$(config_identity "$config.tmp")
    check "config.json.tmp whole after the kill" "$identity_before" "$identity_killed"
  fi
  check "config.json whole after the kill" no "$(grep -q '^torn' <<<"$identity_killed" && echo yes || echo no)"
  if [ "$identity_before" != none ]; then
    check "identity unchanged by the killed run" "$identity_before" "$identity_killed"
  fi
  previous=$(dotted3 "$(tool version "$APP_WIN" | awk '{print $1}')")

  run_installer --sessiz
  before_failures=$failures
  check_installed "$previous"
  # ("logs" holds the expected-shutdown markers of the applications that were asked to stop.)
  check "install folder" "Korvanta.exe KorvantaAgent.exe KorvantaService.exe KorvantaSetup.exe setup.log " \
    "$(ls -A "$INSTALL_DIR" | grep -vx logs | tr '\n' ' ')"
  check "programs are the payload's, byte for byte" \
    "$(cd "$STANDINS" && sha256sum Korvanta.exe KorvantaAgent.exe KorvantaService.exe)" \
    "$(cd "$INSTALL_DIR" && sha256sum Korvanta.exe KorvantaAgent.exe KorvantaService.exe)"
  check "one of each product process" "1 1 1" \
    "$(pid_count Korvanta.exe) $(pid_count KorvantaAgent.exe) $(pid_count KorvantaService.exe)"
  check "no config.json.tmp" no "$([ -e "$config.tmp" ] && echo yes || echo no)"
  identity_after=$(config_identity "$config")
  check "config.json whole after the second run" no "$(grep -Eq '^(torn|none)' <<<"$identity_after" && echo yes || echo no)"
  if [ "$identity_killed" != none ]; then
    check "identity kept by the second run" "$identity_killed" "$identity_after"
  fi
  if [ ! -f "$FIXTURE_DIR/config.json" ] && [ -f "$config" ]; then cp "$config" "$FIXTURE_DIR/"; fi
  outcome=$([ "$failures" -eq "$before_failures" ] && echo ok || echo FAILED)
  ROWS+=("$(printf '%2d  %-44s %6s  %-3s %-3s  %-55.55s  rerun=%s %s' "$n" "$label" "$at_ms" \
    "$reached" "$with_config" "$last_line" "$RC" "$outcome")")
done

echo "== moments"
printf '%2s  %-44s %6s  %-3s %-3s  %-55s  %s\n' "#" moment ms hit cfg "last log line of the killed run" outcome
printf '%s\n' "${ROWS[@]}"
