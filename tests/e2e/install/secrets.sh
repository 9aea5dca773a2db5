#!/usr/bin/env bash
# The device's secrets after an install with a known connection password: every file of the
# machine (the installer's log, config.json, markers, the registry hives, temporary files) is
# searched for the password in UTF-8 and UTF-16, and for the signing seed and the TLS private
# key in their stored and raw forms. The password appears nowhere; seed and key only in
# config.json.
#
# The identity step is what the device form's save does once the user has answered; until the
# installer window drives it, a test-only driver runs that step after a silent install
# (identity_install below, the one place to change for the window's own flow).
# Usage: secrets.sh <wine root> <KorvantaSetup.exe> <standins> <identity_probe.exe>
source "$(dirname "$0")/lib.sh"
PROBE="$(realpath "$4")"
install_machine install-secrets
cp "$PROBE" "$C/identity_probe.exe"
CONFIG="$C/users/$WINE_USER/AppData/Roaming/ZORV-REMOTE/config.json"
PASSWORD='Korv-Gizli-Parola-58213'
NAME='Ofis Bilgisayari'

# identity_install <name> <password>: an install that ends with the device's name and
# connection password entered.
identity_install() {
  run_installer --sessiz
  check "install exit code" 0 "$RC"
  # Not captured through a pipe: the application it launches would hold the pipe open.
  wine 'C:\identity_probe.exe' apply "$1" "$2" </dev/null >"$C/probe.out" 2>/dev/null || true
  check "identity step" ok "$(tr -d '\r' <"$C/probe.out")"
}

since="$WINEPREFIX/.secrets-since"
touch "$since"
identity_install "$NAME" "$PASSWORD"
check "name stored" "OFIS-BILGISAYARI OFIS-BILGISAYARI" \
  "$(python3 -c 'import json,sys; c=json.load(open(sys.argv[1])); print(c["display_name"], c["alias"])' "$CONFIG")"
check "password stored as its hash" yes \
  "$(python3 -c 'import json,sys; print("yes" if json.load(open(sys.argv[1]))["unattended_hash"].startswith("$argon2id$") else "no")' "$CONFIG")"
check "no temporary configuration left" no "$([ -e "$CONFIG.tmp" ] && echo yes || echo no)"
# The registry reaches its files when the machine's wineserver ends.
wineserver -k
wineserver -w
if python3 "$HERE/find_secrets.py" "$WINEPREFIX" "$CONFIG" "$PASSWORD" "$since" >"$WINEPREFIX/secrets.out"; then
  found=no
else
  found=yes
fi
sed 's/^/   /' "$WINEPREFIX/secrets.out"
check "secrets only where they belong" no "$found"
check "the search covered the log, config.json and the registry" "3" \
  "$(grep -cE '^  (drive_c/Program Files/Korvanta/setup\.log|drive_c/users/[^/]+/AppData/Roaming/ZORV-REMOTE/config\.json|system\.reg)$' "$WINEPREFIX/secrets.out")"
