#!/usr/bin/env bash
# Ends the shared unit-test prefix's wineserver after the test run (CTest cleanup fixture).
export KORVANTA_WINE_ROOT="$1"
prefix="$KORVANTA_WINE_ROOT/unit"
if [ -d "$prefix" ]; then
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
fi
exit 0
