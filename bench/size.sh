#!/usr/bin/env bash
# The installer's download size: KorvantaSetup.exe's bytes, the embedded payload (the three
# programs and the logo), the installer's own weight beyond them (goal: <= 2.0 MB), its sections,
# and the largest contributors by library and by object file. The contributors come from the
# linker map of a relink of the installer (the build's own link command, output to a temporary
# folder), so the build itself is left as it is.
# Usage: bench/size.sh [build-dir] [top N]   (build-dir defaults to build/windows)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/windows}" && pwd)"
top="${2:-15}"
cmake --build "$build" --target KorvantaSetup -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The last command ninja runs for the target is the link (": && g++ ... && <post-build> && :");
# relink with a map into $work, without the post-build steps, which act on the build's file.
link=$(cd "$build" && ninja -t commands KorvantaSetup | tail -n 1)
case "$link" in *" -o KorvantaSetup.exe "*) ;; *) echo "no link command found: $link" >&2; exit 2;; esac
link="${link#: && }"
link="${link%% && *}"
link="${link/ -o KorvantaSetup.exe / -o $work/KorvantaSetup.exe -Wl,-Map=$work/KorvantaSetup.map }"
(cd "$build" && eval "$link")
# The build also points the delay-load directory at its descriptors after the link.
/usr/bin/python3 "$root/cmake/pe_delay_directory.py" "$work/KorvantaSetup.exe" >/dev/null
cmp -s "$work/KorvantaSetup.exe" "$build/KorvantaSetup.exe" ||
  echo "note: the relinked installer differs from the build's: the figures below may not be its own"
/usr/bin/python3 "$root/bench/size_report.py" "$build/KorvantaSetup.exe" "$work/KorvantaSetup.map" "$top"
cp "$work/KorvantaSetup.map" "$build/KorvantaSetup.size.map"
