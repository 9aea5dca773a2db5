#!/usr/bin/env bash
# The contents list written beside the installer matches the installer's embedded programs
# (size, SHA-256, file version read from the embedded bytes) and the installer's own hash; and
# the check is not blind: a list with any one of those fields changed is refused.
# Usage: contents_test.sh <KorvantaSetup.contents.txt> <KorvantaSetup.exe>
set -euo pipefail
contents="$1" installer="$2"
checker="$(dirname "$0")/installer_contents_check.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

cat "$contents"
/usr/bin/python3 "$checker" check "$contents" "$installer" || failures=$((failures + 1))

# what | sed expression that changes one field of the list
while IFS='|' read -r what edit; do
  sed -E "$edit" "$contents" >"$work/changed.txt"
  if cmp -s "$contents" "$work/changed.txt"; then
    echo "FAIL: $what: the edit changed nothing"; failures=$((failures + 1))
  elif /usr/bin/python3 "$checker" check "$work/changed.txt" "$installer" >/dev/null; then
    echo "FAIL: a list with $what passed"; failures=$((failures + 1))
  else
    echo "ok   refused: $what"
  fi
done <<'EOT'
a program's size changed|/^KorvantaService.exe /s/bytes=([0-9]+)/bytes=\10/
another file version|/^KorvantaAgent.exe /s/version=[0-9.]+/version=9.9.9.9/
a program's digest changed|/^Korvanta.exe /s/sha256=(.)/sha256=\1\1/
the installer's digest changed|/^KorvantaSetup.exe /s/sha256=(.)/sha256=\1\1/
a program missing|/^KorvantaAgent.exe /d
EOT
[ "$failures" -eq 0 ] && echo "contents list: all checks passed" || { echo "FAILED: $failures"; exit 1; }
