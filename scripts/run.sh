#!/usr/bin/env bash
# Installs what is missing, builds fourstroke and opens it in its window.
# Arguments are passed on to the program (for example --scale fit, --glow, --mute).
# The build is quiet: its output is shown only when it fails, so that what the terminal shows
# is the program's own lines.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFOURSTROKE_TESTS=OFF \
         -DFOURSTROKE_BENCH=OFF &&
       cmake --build build -j"$(nproc)" --target fourstroke; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "fourstroke: the build failed (its output is above)" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec build/fourstroke "$@"
