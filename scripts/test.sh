#!/usr/bin/env bash
# Runs every test on a fresh machine: installs the Debian packages, builds the Windows
# binaries with the cross toolchain and runs the whole CTest suite (unit tests and end-to-end
# checks of KorvantaSetup.exe under Wine, each in its own Wine prefix).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
