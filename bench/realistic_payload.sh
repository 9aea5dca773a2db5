#!/usr/bin/env bash
# Makes the payload the size and speed figures are measured with: the three stand-ins padded to
# the product's sizes (25,304,064 / 2,760,192 / 2,455,040 bytes) with real Windows code, so a
# compression ratio means what it would mean for the real programs. The padding is Wine's own
# PE DLLs as Debian ships them (wine64), stripped of their debug sections like a release build,
# taken in name order and appended after each stand-in's image (the program still runs): the
# same stand-ins and the same Debian package always give the same bytes.
#   realistic_payload.sh <stand-ins folder> <out folder> [random]
# With "random" the padding is random bytes instead (incompressible: the worst case for the
# staging throughput). Prints the three files it wrote.
set -euo pipefail
standins="$1" out="$2" kind="${3:-wine}"
dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
mkdir -p "$out"
programs=(Korvanta.exe:25304064 KorvantaService.exe:2760192 KorvantaAgent.exe:2455040)

need=0
for p in "${programs[@]}"; do need=$((need + ${p#*:})); done
pool="$out/padding.bin"
if [ "$kind" = random ]; then
  head -c "$need" /dev/urandom >"$pool"
elif [ ! -f "$pool" ] || [ "$(stat -c %s "$pool")" -lt "$need" ]; then
  [ -d "$dlls" ] || { echo "no $dlls (Debian package wine64)" >&2; exit 2; }
  : >"$pool.tmp"
  stripped="$out/stripped.dll"
  while IFS= read -r dll; do
    x86_64-w64-mingw32-strip -o "$stripped" "$dlls/$dll" 2>/dev/null || cp "$dlls/$dll" "$stripped"
    cat "$stripped" >>"$pool.tmp"
    if [ "$(stat -c %s "$pool.tmp")" -ge "$need" ]; then break; fi
  done < <(cd "$dlls" && ls | LC_ALL=C sort | grep -E '\.dll$')
  rm -f "$stripped"
  mv "$pool.tmp" "$pool"
fi

offset=0
for p in "${programs[@]}"; do
  name=${p%%:*} size=${p#*:}
  cp "$standins/$name" "$out/$name"
  pad=$((size - $(stat -c %s "$out/$name")))
  dd if="$pool" bs=1M skip="$offset" count="$pad" iflag=skip_bytes,count_bytes status=none >>"$out/$name"
  offset=$((offset + pad))
  echo "$out/$name"
done
