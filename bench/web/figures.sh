#!/usr/bin/env bash
# The browser build's figures (bench/web/figures.mjs), with the desktop window's for the same
# scenes and its pace measured in the same run (fourstroke_bench and bench/web/window_record.sh
# under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh test
scripts/web.sh build >/dev/null
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-test -j"$(nproc)" --target fourstroke fourstroke_bench >/dev/null
FOURSTROKE_BENCH="$PWD/build-test/fourstroke_bench" FOURSTROKE_BINARY="$PWD/build-test/fourstroke" \
  node bench/web/figures.mjs
