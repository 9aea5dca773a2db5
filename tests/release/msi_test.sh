#!/usr/bin/env bash
# KorvantaSetup.msi as built: the same bytes when built again in other folders, the tables and
# rows that make it a silent wrapper (deferred custom actions in the system context, hidden
# entry, upgrade rule, fixed places in the sequence), the summary information pinned, the
# carried installer byte for byte, and an Authenticode signature through the release's signing
# step (throw-away certificate) that osslsigncode verifies.
# Usage: msi_test.sh <KorvantaSetup.msi> <KorvantaSetup.exe> <KorvantaMsiAction.dll> <version> [epoch]
set -uo pipefail
MSI="$(realpath "$1")" EXE="$(realpath "$2")" DLL="$(realpath "$3")" VERSION="$4" EPOCH="${5:-}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if [ "$2" == "$3" ]; then echo "ok   $1"; else
    echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   $3"; failures=$((failures + 1)); fi
}
table() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4 | sort; }

echo "== reproducible"
for folder in a b; do
  mkdir -p "$work/$folder"
  /usr/bin/python3 "$root/cmake/build_msi.py" "$work/$folder/KorvantaSetup.msi" "$EXE" "$DLL" \
    "$root/setup/src/msi/KorvantaSetup.wxs" "$VERSION" $EPOCH || { echo "FAIL build in $folder"; exit 1; }
done
check "built again in another folder" "$(sha256sum <"$MSI")" "$(sha256sum <"$work/a/KorvantaSetup.msi")"
check "and in a third" "$(sha256sum <"$MSI")" "$(sha256sum <"$work/b/KorvantaSetup.msi")"

echo "== tables"
tables=$(msiinfo tables "$MSI" | tr -d '\r' | sort | tr '\n' ' ')
for t in Binary Component CustomAction Directory Feature FeatureComponents File InstallExecuteSequence Media Property Upgrade; do
  check "table $t" yes "$(grep -qw "$t" <<<"$tables" && echo yes || echo no)"
done
# 3073 = DLL in the Binary table (1) + deferred (0x400) + no impersonation (0x800); 51 = set a
# property (the deferred action's CustomActionData).
check "custom actions" "$(printf '%s\n' \
  $'KorvantaInstall\t3073\tKorvantaMsiAction\tKorvantaInstall\t' \
  $'KorvantaInstallData\t51\tKorvantaInstall\t[MSICARRIERDIR]KorvantaSetup.exe\t' \
  $'KorvantaUninstall\t3073\tKorvantaMsiAction\tKorvantaUninstall\t' \
  $'KorvantaUninstallData\t51\tKorvantaUninstall\t[MSICARRIERDIR]KorvantaSetup.exe\t' | sort)" \
  "$(table "$MSI" CustomAction)"
check "no entry of its own in the list of programs" $'ARPSYSTEMCOMPONENT\t1' "$(table "$MSI" Property | grep '^ARPSYSTEMCOMPONENT')"
check "per machine" $'ALLUSERS\t1' "$(table "$MSI" Property | grep '^ALLUSERS')"
check "version" $'ProductVersion\t'"$VERSION" "$(table "$MSI" Property | grep '^ProductVersion')"
upgrade_code=$(table "$MSI" Property | sed -n 's/^UpgradeCode\t//p')
check "fixed UpgradeCode" "{8AC77F11-760C-4702-AC39-10C84A91704C}" "$upgrade_code"
check "upgrade rule: lower versions replaced, higher ones refused" "$(printf '%s\n' \
  "$upgrade_code"$'\t\t'"$VERSION"$'\t\t1\t\tWIX_UPGRADE_DETECTED' \
  "$upgrade_code"$'\t'"$VERSION"$'\t\t\t2\t\tWIX_DOWNGRADE_DETECTED' | sort)" "$(table "$MSI" Upgrade)"
sequence() { table "$MSI" InstallExecuteSequence | awk -F'\t' -v a="$1" '$1 == a {print $3}'; }
check "the installer runs after the carried copy is on disk" yes \
  "$([ "$(sequence KorvantaInstall)" -gt "$(sequence InstallFiles)" ] && [ "$(sequence KorvantaInstall)" -lt "$(sequence InstallFinalize)" ] && echo yes || echo no)"
check "and on removal while it still is" yes \
  "$([ "$(sequence KorvantaUninstall)" -lt "$(sequence RemoveFiles)" ] && [ "$(sequence KorvantaUninstall)" -gt "$(sequence InstallInitialize)" ] && echo yes || echo no)"
check "the replaced package goes first" yes \
  "$([ "$(sequence RemoveExistingProducts)" -gt "$(sequence InstallValidate)" ] && [ "$(sequence RemoveExistingProducts)" -lt "$(sequence InstallInitialize)" ] && echo yes || echo no)"
check "removal during an upgrade leaves the product" $'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE' \
  "$(table "$MSI" InstallExecuteSequence | awk -F'\t' '$1 == "KorvantaUninstall" {print $2}')"

echo "== summary information"
info=$(msiinfo suminfo "$MSI" | tr -d '\r')
stamp=$(TZ=UTC date -d "@${EPOCH:-315532800}" '+%a %b %e %H:%M:%S %Y')
check "created at the build's time stamp" "Created: $stamp" "$(grep '^Created:' <<<"$info")"
check "saved at the build's time stamp" "Last saved: $stamp" "$(grep '^Last saved:' <<<"$info")"
check "x64 package" "Template: x64;1033" "$(grep '^Template:' <<<"$info")"
other=$(msiinfo suminfo "$work/a/KorvantaSetup.msi" | tr -d '\r' | grep '^Revision')
check "package code derived, not drawn" "$(grep '^Revision' <<<"$info")" "$other"

echo "== the carried installer"
(cd "$work" && msiextract -C extracted "$MSI" >/dev/null) || echo "FAIL msiextract"
carried=$(find "$work/extracted" -name KorvantaSetup.exe | head -n 1)
check "carried byte for byte" "$(sha256sum <"$EXE")" "$(sha256sum <"${carried:-/dev/null}")"

echo "== signed by the release's signing step"
unsigned_before=$(sha256sum <"$MSI")
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Korvanta Test Signing/O=ZORV" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null || { echo "FAIL openssl"; exit 1; }
"$root/scripts/sign-installer.sh" --cert "$work/cert.pem" --key "$work/key.pem" "$MSI" "$work/signed.msi" >/dev/null
check "signature verifies" yes \
  "$(osslsigncode verify -in "$work/signed.msi" -CAfile "$work/cert.pem" >/dev/null 2>&1 && echo yes || echo no)"
check "the signed package still opens" "$(table "$MSI" File)" "$(table "$work/signed.msi" File)"
check "the unsigned package is left as it was" "$unsigned_before" "$(sha256sum <"$MSI")"

if [ "$failures" -ne 0 ]; then echo "FAILED: $failures check(s)"; exit 1; fi
echo "all checks passed"
