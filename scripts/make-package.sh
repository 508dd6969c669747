#!/usr/bin/env bash
# Builds the Debian package quillomar_VERSION_ARCH.deb with CPack: both programs, their data,
# the desktop entry, the AppStream metainfo, the icons, the manual pages and the bash completion.
# Its library dependencies are computed by dpkg-shlibdeps.
#
# Usage: scripts/make-package.sh [BUILD_DIR]
# BUILD_DIR (absolute, or relative to the current folder) defaults to build-release in the
# source tree, configured as a Release build when it is new; ./test.sh packages its own build/
# (the binaries are stripped either way). Prints the package's absolute path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  build=$(realpath -m -- "$1")
else
  build=$root/build-release
fi
cd "$root"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# Only what is installed; the tests and benchmarks are not part of the package.
cmake --build "$build" -j "$(nproc)" --target quillomar quillomar-batch quillomar_man \
  quillomar_file_manager >&2
rm -f "$build"/quillomar_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/quillomar_*.deb
