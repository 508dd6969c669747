#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest; then builds the picture
# library with AddressSanitizer and UndefinedBehaviorSanitizer and runs its tests again there,
# so that every reader is exercised on hostile files under the sanitizers, with every fuzz
# target replayed over its seeds and the reproducers of the faults found so far.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

# The Debian package of the build above, unpacked into a temporary root and checked there:
# validators, manual pages, completion, and quillomar-batch over examples/. The build folder is
# given by its absolute path (a relative one is read from the current folder the same way).
deb=$(./scripts/make-package.sh "$PWD/build")
./scripts/check-package.sh "$deb"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLOMAR_CORE_ONLY=ON \
  -DQUILLOMAR_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs" --target tests_util tests_imaging fuzz_replay
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -R '^(util|imaging|fuzz)/')
