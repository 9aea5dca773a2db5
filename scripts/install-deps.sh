#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run the installer.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

packages=(
  # build
  cmake ninja-build make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  libgcrypt-mingw-w64-dev nlohmann-json3-dev googletest
  # the packed payload: xz packs it at build time; liblzma is cross-built for MinGW from
  # Debian's xz-utils source (dpkg-dev unpacks it) and, natively, fuzzed (liblzma-dev)
  xz-utils dpkg-dev liblzma-dev zstd
  # release: the installer's icon (PNG image inside the .ico), Authenticode signing, the MSI
  # (wixl builds it, msitools inspect it, faketime pins the dates wixl writes into it)
  icoutils osslsigncode msitools wixl faketime
  # run and test the Windows binaries
  wine wine64 xvfb xdotool x11-utils imagemagick
  # independent checks and native tools (fuzzers, sanitizers, crypto verification)
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev libgcrypt20-dev libargon2-dev argon2 openssl python3 python3-cryptography python3-pefile
  # misc used by scripts
  file procps psmisc bc
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# MinGW g++ must use the posix thread model (std::thread, std::mutex).
if update-alternatives --list x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
  $SUDO update-alternatives --set x86_64-w64-mingw32-g++ /usr/bin/x86_64-w64-mingw32-g++-posix >/dev/null || true
  $SUDO update-alternatives --set x86_64-w64-mingw32-gcc /usr/bin/x86_64-w64-mingw32-gcc-posix >/dev/null || true
fi

# liblzma for MinGW (the payload decoder), cross-built from Debian's own source package and
# cached in /opt/korvanta-deps, outside any build folder.
$SUDO "$(dirname "$0")/build-mingw-liblzma.sh"
