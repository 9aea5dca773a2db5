#!/usr/bin/env bash
# The release signature: a throw-away code-signing certificate (OpenSSL) signs the installer
# through scripts/sign-installer.sh, from a PEM pair and from a password-protected PKCS#12 file,
# and once with an RFC 3161 time stamp from a throw-away local time-stamp server
# (tests/release/local_tsa.py); osslsigncode verifies each signature against that certificate
# with a SHA-256 digest, and the time stamp against the server's certificate. One
# flipped byte inside an embedded program breaks the verification. The signed installer still
# holds the listed programs and runs under Wine: it starts, reads its payload and logs the sizes
# of the contents list.
# Usage: release_signed.sh <KorvantaSetup.exe> <wine root> <KorvantaSetup.contents.txt>
SETUP_EXE="$(realpath "$1")"
export KORVANTA_WINE_ROOT; KORVANTA_WINE_ROOT="$(realpath "$2")"
CONTENTS="$(realpath "$3")"
source "$(dirname "$0")/lib.sh"
root="$(cd "$(dirname "$0")/../.." && pwd)"
contents_check() { /usr/bin/python3 "$root/tests/release/installer_contents_check.py" "$@"; }

# A persistent wineserver: once the install runs to its end, the service it starts must outlive
# the installer's process.
e2e_machine release-signed persistent
INSTALL_DIR="$C/Program Files/Korvanta"
keys="$WINEPREFIX/keys"
mkdir -p "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" \
  -days 2 -subj "/CN=Korvanta Test Signing/O=ZORV" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  2>/dev/null || fail "openssl could not make the certificate"
printf 'throw-away password\n' >"$keys/password.txt"
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/cert.p12" \
  -passout "file:$keys/password.txt" || fail "openssl could not make the PKCS#12 file"

# The time-stamp server: its own certificate (time stamping only) and openssl ts settings.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/tsa.key" -out "$keys/tsa.pem" \
  -days 2 -subj "/CN=Korvanta Test Time Stamps" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=critical,timeStamping" 2>/dev/null || fail "no TSA certificate"
echo 01 >"$keys/tsa.serial"
cat >"$keys/tsa.cnf" <<EOT
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $keys/tsa.serial
crypto_device = builtin
signer_cert = $keys/tsa.pem
certs = $keys/tsa.pem
signer_key = $keys/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOT
/usr/bin/python3 "$root/tests/release/local_tsa.py" "$keys/tsa.cnf" "$keys/tsa.port" &
tsa_pid=$!
stop_tsa() { kill "$tsa_pid" 2>/dev/null || true; }
E2E_AT_EXIT=stop_tsa
for _ in $(seq 50); do [ -s "$keys/tsa.port" ] && break; sleep 0.1; done
[ -s "$keys/tsa.port" ] || fail "the local time-stamp server did not start"
tsa_url="http://127.0.0.1:$(cat "$keys/tsa.port")"

# verify FILE: osslsigncode's verdict against the throw-away certificates, as one word.
verify() {
  local out
  if out=$(osslsigncode verify -CAfile "$keys/cert.pem" -TSA-CAfile "$keys/tsa.pem" -in "$1" 2>&1); then
    if ! grep -q "Message digest algorithm *: SHA256" <<<"$out"; then echo "verified-other-digest"
    elif grep -q "Timestamp Server Signature verification: ok" <<<"$out"; then echo "verified-sha256-timestamped"
    else echo "verified-sha256"; fi
  elif grep -q "MISMATCH" <<<"$out"; then
    echo "refused-digest-mismatch"
  else
    echo "refused-other: $(tr '\n' ' ' <<<"$out" | cut -c1-200)"
  fi
}

signed="$WINEPREFIX/signed"
mkdir -p "$signed"
# how | expected verdict | the signing script's arguments
while read -r how verdict args; do
  # shellcheck disable=SC2086  # the arguments are this table's own words
  "$root/scripts/sign-installer.sh" $args "$SETUP_EXE" "$signed/$how.exe" >/dev/null ||
    fail "signing with $how failed"
  check "signature from $how verifies" "$verdict" "$(verify "$signed/$how.exe")"
done <<EOT
pem verified-sha256 --cert $keys/cert.pem --key $keys/key.pem
pkcs12 verified-sha256 --pkcs12 $keys/cert.p12 --password-file $keys/password.txt
timestamped verified-sha256-timestamped --pkcs12 $keys/cert.p12 --password-file $keys/password.txt --timestamp $tsa_url
EOT
check "unsigned input left as it was" "" \
  "$(contents_check check "$CONTENTS" "$SETUP_EXE" | grep FAIL || true)"
cmp -s "$signed/pem.exe" "$SETUP_EXE" && fail "the signed installer is the unsigned one"

# One flipped byte in the middle of the embedded desktop application.
read -r _ offset size < <(contents_check locate "$CONTENTS" "$signed/pkcs12.exe" | grep '^Korvanta.exe ')
[ -n "${offset:-}" ] || fail "Korvanta.exe not found in the signed installer"
cp "$signed/pkcs12.exe" "$signed/flipped.exe"
at=$((offset + size / 2))
byte=$(od -An -tu1 -j "$at" -N1 "$signed/flipped.exe" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 1)))" |
  dd of="$signed/flipped.exe" bs=1 seek="$at" conv=notrunc status=none
check "one flipped payload byte changes the file" 1 "$(cmp -l "$signed/pkcs12.exe" "$signed/flipped.exe" | wc -l)"
check "signature over a flipped payload byte" refused-digest-mismatch "$(verify "$signed/flipped.exe")"

# The signed installer runs from its image as before: payload read, sizes as listed.
cp "$signed/pkcs12.exe" "$C/KorvantaSetup.exe"
set +e
wine 'C:\KorvantaSetup.exe' --sessiz </dev/null >/dev/null 2>&1
set -e
[ -f "$INSTALL_DIR/setup.log" ] || fail "the signed installer wrote no setup.log"
check "signed installer: embedded programs, payload line and unsigned hash match the contents list" "" \
  "$(contents_check check "$CONTENTS" "$signed/pkcs12.exe" --unsigned "$SETUP_EXE" \
       --log "$INSTALL_DIR/setup.log" | grep FAIL || true)"
