#!/usr/bin/env bash
# Reproducible build: the installer, the stand-in programs it embeds, its contents list and the
# MSI package around it are built again in a fresh folder (another path, another time) and must
# be byte-identical to the reference build's; without a reference, two fresh folders are built
# a few seconds apart.
# Only the installer and its inputs are built (no tests), to keep the cost to one build of them.
# Usage: check-reproducible.sh [reference build dir] [-D...]
#   With a reference build dir, its payload and time-stamp settings are used for the new build.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
reference=""
if [ $# -gt 0 ] && [ "${1#-D}" == "$1" ]; then reference="$(cd "$1" && pwd)"; shift; fi
defines=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/korvanta-repro.XXXXXX")
cd "$root"  # the presets
trap 'rm -rf "$work"' EXIT

# The outputs compared, relative to a build folder.
outputs=(KorvantaSetup.exe KorvantaSetup.contents.txt KorvantaSetup.msi standins/Korvanta.exe
         standins/KorvantaService.exe standins/KorvantaAgent.exe)

if [ -n "$reference" ]; then
  for variable in KORVANTA_PAYLOAD_APP KORVANTA_PAYLOAD_SERVICE KORVANTA_PAYLOAD_AGENT \
                  KORVANTA_PAYLOAD_LOGO KORVANTA_SOURCE_DATE_EPOCH CMAKE_BUILD_TYPE; do
    value=$(sed -n "s/^$variable:[A-Z]*=//p" "$reference/CMakeCache.txt")
    defines+=("-D$variable=$value")
  done
fi

build() {  # build DIR
  local start=$SECONDS
  cmake --preset windows -B "$1" "${defines[@]}" >"$1.log" 2>&1 &&
    cmake --build "$1" --target KorvantaSetup KorvantaSetup_contents KorvantaSetup_msi >>"$1.log" 2>&1 ||
    { tail -n 30 "$1.log"; echo "build in $1 failed" >&2; exit 1; }
  echo "built $1 in $((SECONDS - start)) s"
}

if [ -z "$reference" ]; then
  reference="$work/first/build"
  mkdir -p "$work/first"
  build "$reference"
  sleep 3
fi
# A deeper, differently named folder than the reference.
again="$work/second/another/build-folder"
mkdir -p "$(dirname "$again")"
build "$again"

different=0
for file in "${outputs[@]}"; do
  a=$(sha256sum <"$reference/$file" | cut -d' ' -f1)
  b=$(sha256sum <"$again/$file" | cut -d' ' -f1)
  if [ "$a" == "$b" ]; then
    echo "same      $a  $file"
  else
    echo "DIFFERENT $a  $reference/$file"
    echo "          $b  $again/$file"
    cmp -l "$reference/$file" "$again/$file" | head -n 20 || true
    different=$((different + 1))
  fi
done
[ "$different" -eq 0 ] && echo "reproducible: ${#outputs[@]} outputs identical" ||
  { echo "NOT reproducible: $different output(s) differ"; exit 1; }
