#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the include lines and the manual pages
# checked, the tests in
# a normal build, the README pictures checked to be current, the tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets for a short time, the
# benchmarks in their short smoke mode, and the start command and the Debian package on a
# fresh copy of the sources.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=$(nproc)

echo "== include check"
python3 scripts/check_includes.py

echo "== manual pages"
bash scripts/check-manpages.sh

echo "== build and test"
# The start command may have configured this folder without the tests: ask for them.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRM_TESTS=ON -DZIRM_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== README pictures"
bash scripts/pictures.sh --check

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZIRM_SANITIZE=ON -DZIRM_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== fuzz targets (short run)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZIRM_FUZZ=ON -DZIRM_TESTS=OFF -DZIRM_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
for fuzzer in build-fuzz/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  corpus="build-fuzz/corpus/$(basename "$fuzzer")"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/$(basename "$fuzzer")"
  [ -d "$seeds" ] || seeds=""
  echo "-- $fuzzer"
  "$fuzzer" -max_total_time="${ZIRM_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 "$corpus" $seeds
done

echo "== benchmarks (smoke mode)"
for bench in build/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "-- $bench"
  "$bench" --smoke
done
echo "== start command and package, from a fresh copy of the sources"
bash scripts/check-package.sh

echo "== all passed"
