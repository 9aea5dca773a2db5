#!/usr/bin/env bash
# Draws the product logo (1024 x 1024 baseline JPEG on a dark background) and the installer's
# icon from it. The outputs are committed; run this only to change the artwork.
# The icon holds 256, 64, 48, 32 and 16 pixel images; the 256 one is stored as a PNG (as
# Windows reads icons since Vista: a fifth of the bitmap's bytes), the small ones as bitmaps
# for every reader. Both outputs are byte-for-byte the same on every run (no dates or other
# ImageMagick chunks in the images).
set -euo pipefail
cd "$(dirname "$0")"
convert -size 1024x1024 radial-gradient:'#1d2a44'-'#0b1020' \
  -fill '#121a2e' -stroke '#2f4a7a' -strokewidth 10 \
  -draw 'roundrectangle 152,152 872,872 120,120' \
  -stroke none -fill '#3fa9f5' \
  -draw 'polygon 330,290 430,290 430,734 330,734' \
  -draw 'polygon 450,512 640,290 760,290 560,512' \
  -fill '#7dd3fc' \
  -draw 'polygon 560,512 760,734 640,734 450,512' \
  -fill '#f5b83f' -draw 'circle 716,512 748,512' \
  -strip -interlace none -sampling-factor 4:2:0 -quality 92 \
  jpeg:korvanta-logo.jpg

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 256 64 48 32 16; do
  convert korvanta-logo.jpg -resize "${size}x${size}" -alpha on -strip \
    -define png:exclude-chunks=date,time -define png:color-type=6 -define png:compression-level=9 \
    "png32:$work/$size.png"
done
icotool --create --bit-depth=32 --output=korvanta.ico --raw="$work/256.png" \
  "$work/64.png" "$work/48.png" "$work/32.png" "$work/16.png"
