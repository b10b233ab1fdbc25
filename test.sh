#!/usr/bin/env bash
# Builds the program and the tests and runs every test offscreen; exits non-zero on
# any failure. --sanitize does the same with ASan and UBSan, in build-sanitize.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
export QT_QPA_PLATFORM=offscreen
build=build
# A quick build: compiled to be tested once, not shipped (./run.sh builds that).
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_TESTS=ON -DTESSALY_SANITIZE=OFF -DTESSALY_QUICK_BUILD=ON)
if [ "${1:-}" = --sanitize ]; then
  build=build-sanitize
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_TESTS=ON -DTESSALY_SANITIZE=ON -DTESSALY_QUICK_BUILD=OFF)
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  # Qt's font database keeps fontconfig's caches for the life of the process.
  export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"
fi
cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
