#!/usr/bin/env bash
# Cross-builds liblzma (the decoder only) as a static MinGW-w64 library from Debian's own
# xz-utils source package: Debian ships no MinGW build of it. The source comes through
# `apt-get source` with an apt configuration of our own (a deb-src entry for the release this
# machine runs, its own lists and cache), so the system's apt setup is left as it is; apt
# checks the source files against the signed archive index.
# The result is cached outside any build folder and rebuilt only when the Debian version or
# this script changes:
#   $KORVANTA_DEPS_DIR (default /opt/korvanta-deps)/liblzma/{include,lib/liblzma.a,VERSION}
# Called by scripts/install-deps.sh; 3 min on a loaded 2-core machine, the apt update included.
set -euo pipefail
deps="${KORVANTA_DEPS_DIR:-/opt/korvanta-deps}"
prefix="$deps/liblzma"
script_hash=$(sha256sum "$0" | cut -c1-16)

work="$deps/work/xz-utils"
apt_root="$deps/work/apt"
mkdir -p "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$work"
. /etc/os-release
cat >"$apt_root/sources.list" <<EOT
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $VERSION_CODENAME main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $VERSION_CODENAME-security main
EOT
apt_opts=(-o "Dir::Etc::SourceList=$apt_root/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_root/lists" -o "Dir::Cache=$apt_root/cache"
          -o APT::Sandbox::User=root -q)

# The version the binary xz-utils of this machine has: the library matches the host's xz,
# which compresses the payload at build time.
version=$(dpkg-query -W -f='${Version}' xz-utils)
stamp="xz-utils $version $script_hash"
if [ -f "$prefix/VERSION" ] && [ "$(cat "$prefix/VERSION")" = "$stamp" ]; then
  echo "liblzma for MinGW: cached ($stamp)"
  exit 0
fi

apt-get "${apt_opts[@]}" update >/dev/null
rm -rf "$work" && mkdir -p "$work" && cd "$work"
# The installed version when the archive still has it, else the newest of this release.
apt-get "${apt_opts[@]}" source "xz-utils=$version" >/dev/null 2>&1 ||
  apt-get "${apt_opts[@]}" source xz-utils >/dev/null
src=$(find . -maxdepth 1 -type d -name 'xz-utils-*' | head -1)
[ -n "$src" ] || { echo "apt-get source xz-utils gave no source tree" >&2; exit 1; }
cd "$src"
# Decoder of the .xz format with LZMA2 only, no threads (the installer decodes one stream on
# its install thread), no command-line tools; -O2: decoding speed is the staging throughput.
# Reproducible objects: no build paths in them.
./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --enable-static --disable-shared \
  --disable-encoders --enable-decoders=lzma1,lzma2 --enable-match-finders= \
  --enable-checks=crc32 --disable-threads --disable-xz --disable-xzdec --disable-lzmadec \
  --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc --disable-nls \
  --disable-rpath CFLAGS="-O2 -ffile-prefix-map=$PWD/=" >/dev/null
make -j"$(nproc)" -C src/liblzma >/dev/null
rm -rf "$prefix"
make -C src/liblzma install >/dev/null
cp COPYING "$prefix/COPYING"
echo "$stamp" >"$prefix/VERSION"
rm -rf "$work"
echo "liblzma for MinGW: built ($stamp) in $prefix"
