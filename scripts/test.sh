#!/usr/bin/env bash
# Installs what is missing, checks the form of the code (scripts/check-form.sh), builds
# fourstroke and runs every test twice: in a normal build and in an AddressSanitizer +
# UndefinedBehaviorSanitizer build, with each fuzz target run for a short budget
# (FOURSTROKE_FUZZ_SECONDS, default 20 s each) in a clang build with both sanitizers; then the
# browser version and its tests, and the page with a screen reader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs="$(nproc)"

echo "== the code's form"
scripts/check-form.sh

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

echo "== fuzz targets (clang, libFuzzer, ASan + UBSan)"
seconds="${FOURSTROKE_FUZZ_SECONDS:-20}"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DFOURSTROKE_FUZZ=ON -DFOURSTROKE_TESTS=OFF -DFOURSTROKE_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
for target in number_text script program; do
  # New inputs go to build-fuzz/corpus; the seeds in tests/fuzz/corpus are only read.
  mkdir -p "build-fuzz/corpus/$target"
  options=(-max_total_time="$seconds" -timeout=10 -max_len=4096 -artifact_prefix=build-fuzz/)
  [ "$target" != number_text ] && options+=(-dict=tests/fuzz/script.dict)
  if ! "build-fuzz/fuzz_$target" "${options[@]}" "build-fuzz/corpus/$target" \
       "tests/fuzz/corpus/$target" >"build-fuzz/fuzz_$target.log" 2>&1; then
    tail -n 60 "build-fuzz/fuzz_$target.log"
    echo "fuzz_$target found a fault; the input is in build-fuzz/ (crash-*, timeout-*, leak-*)"
    exit 1
  fi
  echo "fuzz_$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "build-fuzz/fuzz_$target.log")"
done

echo "== browser build"
# The site (which installs the workspace's npm packages too), then the browser tests in headless
# Chromium against the normal build's headless host, one file at a time (the pages' pace is
# measured in some of them), each test with a time limit (tests/web/run.mjs).
scripts/web.sh build
FOURSTROKE_BINARY="$PWD/build-test/fourstroke" node tests/web/run.mjs

echo "== screen reader"
# Orca in Chromium on Xvfb, as a student would meet the page (tests/orca/orca_test.py).
timeout 600 /usr/bin/python3 tests/orca/orca_test.py build-web
