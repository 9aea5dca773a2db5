#!/usr/bin/env bash
# Draws the product logo (1024 x 1024 baseline JPEG on a dark background) and the installer's
# icon from it. The outputs are committed; run this only to change the artwork.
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
convert korvanta-logo.jpg -define icon:auto-resize=256,64,48,32,16 korvanta.ico
