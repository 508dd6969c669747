#!/usr/bin/env bash
# Builds the Debian package quillomar_VERSION_ARCH.deb with CPack: both programs, their data,
# the desktop entry, the AppStream metainfo, the icons, the manual pages and the bash completion.
# Its library dependencies are computed by dpkg-shlibdeps.
#
# Usage: scripts/make-package.sh [BUILD_DIR]
# BUILD_DIR defaults to build-release, configured as a Release build when it is new; ./test.sh
# packages its own build/ (the binaries are stripped either way). Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# Only what is installed; the tests and benchmarks are not part of the package.
cmake --build "$build" -j "$(nproc)" --target quillomar quillomar-batch quillomar_man >&2
rm -f "$build"/quillomar_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$PWD/$build"/quillomar_*.deb
