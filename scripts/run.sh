#!/usr/bin/env bash
# Installs what is missing, builds fourstroke and opens it in its window.
# Arguments are passed on to the program (for example --scale 3, --mute).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFOURSTROKE_TESTS=OFF -DFOURSTROKE_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target fourstroke
exec build/fourstroke "$@"
