#!/usr/bin/env bash
# Build-time cost of embedding the payload: re-embeds (assemble + relink of KorvantaSetup.exe)
# with a 30 MB payload (25.3 + 2.8 + 2.5 MB, the release sizes) and, in the same run, with a
# payload of a few bytes. Goal: the 30 MB embed costs under 2 s more than the tiny one.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}

make_payload() {  # make_payload DIR APP_BYTES SERVICE_BYTES AGENT_BYTES
  mkdir -p "$1"
  head -c "$2" /dev/urandom >"$1/app.exe"
  head -c "$3" /dev/urandom >"$1/service.exe"
  head -c "$4" /dev/urandom >"$1/agent.exe"
}
make_payload "$work/big" 25304064 2760192 2455040
make_payload "$work/tiny" 16 16 16

configure() {  # configure BUILD PAYLOAD
  cmake --preset windows -B "$1" -DKORVANTA_PAYLOAD_APP="$2/app.exe" \
    -DKORVANTA_PAYLOAD_SERVICE="$2/service.exe" -DKORVANTA_PAYLOAD_AGENT="$2/agent.exe" >/dev/null
  cmake --build "$1" --target KorvantaSetup -j2 >/dev/null
}

# Median seconds of re-embedding: touch the payload, rebuild the installer.
time_embed() {  # time_embed BUILD PAYLOAD
  local samples=()
  for _ in $(seq "$runs"); do
    touch "$2"/*.exe
    local start end
    start=$(date +%s.%N)
    cmake --build "$1" --target KorvantaSetup -j2 >/dev/null
    end=$(date +%s.%N)
    samples+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${samples[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

configure "$work/build-big" "$work/big"
configure "$work/build-tiny" "$work/tiny"
big=$(time_embed "$work/build-big" "$work/big")
tiny=$(time_embed "$work/build-tiny" "$work/tiny")
size_big=$(stat -c %s "$work/build-big/KorvantaSetup.exe")
size_tiny=$(stat -c %s "$work/build-tiny/KorvantaSetup.exe")

printf '%-34s %12s %12s\n' "re-embed + relink (median of $runs)" "30 MB" "reference"
printf '%-34s %11.2fs %11.2fs\n' "time" "$big" "$tiny"
printf '%-34s %12s %12s\n' "KorvantaSetup.exe bytes" "$size_big" "$size_tiny"
printf '%-34s %11.2fs   (goal < 2 s)\n' "cost of the 30 MB payload" "$(echo "$big - $tiny" | bc -l)"
