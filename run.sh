#!/usr/bin/env bash
# Builds a release of the program and starts it. With no argument it opens the
# help document; an argument list is passed on as the program's command line.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF >/dev/null
cmake --build build-release --target tessaly
if [ $# -eq 0 ] && [ -f "build-release/Tessaly Help.varnook" ]; then
  exec build-release/tessaly "$PWD/build-release/Tessaly Help.varnook"
fi
exec build-release/tessaly "$@"
