#!/usr/bin/env bash
# Repeated upgrade cycles on one machine. Each cycle: the earlier release (0.31.54) as its own
# installer leaves it, running; a silent upgrade over it; a reinstall over the running product;
# the uninstall as the list of installed programs starts it. Every step ends as it should, and
# after each uninstall the machine holds nothing more than after the first one: no product
# process, staging folder, backup, stray file, service or registry value beyond what an
# uninstall keeps (the installer's copy and log, the shutdown markers, config.json and the
# autostart value). The identity in config.json never changes across the cycles.
#
# Usage: cycles.sh <wine root> <KorvantaSetup.exe> <standins> <old payload setup> [cycles]
#   (the suite runs 2 cycles; 20 for the record, about 1 minute per cycle)
source "$(dirname "$0")/lib.sh"
CYCLES="${5:-2}"
install_machine install-cycles
CONFIG="$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json"

# machine_files: every path of the machine's drive, but the files that only grow (the
# installer's log, the stand-ins' event log) and Wine's own registry files.
machine_files() {
  (cd "$C" && find . -xdev \( -path ./windows/logs -o -path ./windows/Installer \) -prune -o -print |
    grep -v -e '^\./standin-events\.log$' | sort)
}
# product_registry: every registry line of the machine that names the product.
product_registry() {
  local hive
  for hive in HKLM HKCU; do
    wine reg export "$hive" "$WINEPREFIX/export.reg" /y </dev/null >/dev/null 2>&1 || true
    iconv -f UTF-16LE -t UTF-8 "$WINEPREFIX/export.reg" 2>/dev/null | tr -d '\r' |
      grep -i -e korvanta -e zorv | grep -v -e '^"LastKey"' || true
    rm -f "$WINEPREFIX/export.reg"
  done
}
identity() { python3 -c 'import json,sys; c=json.load(open(sys.argv[1])); print(c["device_id"], c["ed25519_seed_hex"], c["tls_cert_pem"], c["tls_key_pem"])' "$CONFIG" 2>&1 | sha256sum; }

files_before=$(machine_files)
for cycle in $(seq 1 "$CYCLES"); do
  echo "== cycle $cycle: the earlier release, running"
  lay_down_release "$STANDINS/old"
  check "cycle $cycle: earlier release laid down" "0.31.54.0 0.31.54.0 0.31.54.0 " "$(installed_versions)"

  echo "== cycle $cycle: upgrade over it"
  run_installer --sessiz
  check_installed "0.31.54"
  if [ "$cycle" -eq 1 ]; then first_identity=$(identity); fi
  check "cycle $cycle: identity after the upgrade" "$first_identity" "$(identity)"

  echo "== cycle $cycle: reinstall over the running product"
  run_installer --sessiz
  check_installed "$VERSION"

  echo "== cycle $cycle: uninstall"
  run_installer "$SETUP_COPY_WIN" --uninstall
  check "cycle $cycle: uninstall exit code" 0 "$RC"
  check "cycle $cycle: service deleted" MISSING "$(tool service-state KorvantaService)"
  check "cycle $cycle: no product process" "[] [] [] []" \
    "$(tool pids Korvanta.exe) $(tool pids KorvantaAgent.exe) $(tool pids KorvantaService.exe) $(tool pids KorvantaSetup.exe)"
  check "cycle $cycle: install folder" "KorvantaSetup.exe logs setup.log " "$(ls -A "$INSTALL_DIR" | tr '\n' ' ')"
  check "cycle $cycle: identity after the uninstall" "$first_identity" "$(identity)"
  files_now=$(machine_files)
  registry_now=$(product_registry)
  if [ "$cycle" -eq 1 ]; then
    files_first="$files_now"
    registry_first="$registry_now"
    # The installer's copy and log, the shutdown markers beside the installers that ran and
    # machine-wide, the configuration; in the registry the autostart value alone.
    check "cycle 1: what is left on the machine" "$(printf '%s\n' "./Program Files/Korvanta" \
      "./Program Files/Korvanta/KorvantaSetup.exe" "./Program Files/Korvanta/logs" \
      "./Program Files/Korvanta/logs/expected-shutdown.json" "./Program Files/Korvanta/setup.log" \
      ./ProgramData/Korvanta ./ProgramData/Korvanta/logs \
      ./ProgramData/Korvanta/logs/expected-shutdown.json ./indirilenler/logs \
      ./indirilenler/logs/expected-shutdown.json "./users/$WINE_USER/AppData/Roaming/ZORV-REMOTE" \
      "./users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json")" \
      "$(comm -13 <(echo "$files_before") <(echo "$files_now"))"
    check "cycle 1: the product's registry values left" \
      '"ZORV-REMOTE"="\"C:\\Program Files\\Korvanta\\Korvanta.exe\" --startup"' "$registry_now"
  else
    check "cycle $cycle: files as after the first cycle" "" \
      "$(diff <(echo "$files_first") <(echo "$files_now") || true)"
    check "cycle $cycle: registry as after the first cycle" "" \
      "$(diff <(echo "$registry_first") <(echo "$registry_now") || true)"
  fi
done
