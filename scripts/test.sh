#!/usr/bin/env bash
# Installs what is missing, builds fourstroke and runs every test twice: in a normal build and
# in an AddressSanitizer + UndefinedBehaviorSanitizer build; then the browser version and its test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs="$(nproc)"

echo "== normal build"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

echo "== sanitizer build"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DFOURSTROKE_SANITIZE=ON \
      -DFOURSTROKE_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

echo "== browser build"
# The site, then the browser test in headless Chromium against the normal build's headless host.
scripts/web.sh build
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
FOURSTROKE_BINARY="$PWD/build-test/fourstroke" node --test tests/web/web_test.mjs
