#!/usr/bin/env bash
# Signs the installer with Authenticode: SHA-256 digest, the publisher's code-signing certificate
# and key (a PKCS#12 file, or a PEM certificate chain and key), and, when a time-stamp server is
# named, its RFC 3161 counter-signature, so the signature outlives the certificate. Through
# osslsigncode. The unsigned input is left as it is.
# Usage: sign-installer.sh (--pkcs12 FILE | --cert FILE --key FILE) [--password-file FILE]
#                          [--timestamp URL] <unsigned.exe> <signed.exe>
#   --password-file  the password of the PKCS#12 file or of the key, as the file's first line
#                    (never on a command line, where other users of the machine can read it)
set -euo pipefail

usage() { sed -n '2,10p' "$0" >&2; exit 2; }
pkcs12="" cert="" key="" password_file="" timestamp=""
while [ $# -gt 2 ]; do
  case "$1" in
    --pkcs12) pkcs12="$2"; shift 2 ;;
    --cert) cert="$2"; shift 2 ;;
    --key) key="$2"; shift 2 ;;
    --password-file) password_file="$2"; shift 2 ;;
    --timestamp) timestamp="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[ $# -eq 2 ] || usage
in="$1" out="$2"

args=(sign -h sha256 -n "Korvanta Kurulum" -i "https://korvanta.com")
if [ -n "$pkcs12" ]; then
  [ -z "$cert$key" ] || { echo "sign-installer: --pkcs12 or --cert/--key, not both" >&2; exit 2; }
  args+=(-pkcs12 "$pkcs12")
elif [ -n "$cert" ] && [ -n "$key" ]; then
  args+=(-certs "$cert" -key "$key")
else
  echo "sign-installer: no certificate: --pkcs12 FILE, or --cert FILE and --key FILE" >&2
  exit 2
fi
[ -z "$password_file" ] || args+=(-readpass "$password_file")
[ -z "$timestamp" ] || args+=(-ts "$timestamp")

rm -f "$out"
osslsigncode "${args[@]}" -in "$in" -out "$out" >/dev/null ||
  { rm -f "$out"; echo "sign-installer: osslsigncode could not sign $in" >&2; exit 1; }
echo "signed: $out"
