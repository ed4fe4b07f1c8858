#!/usr/bin/env bash
# Builds the shell, zirmuser and zirmentry and starts the shell in the current directory (or the
# directory given as the first argument). The first start in an empty folder makes every
# file the shell needs. Installs only what building and running need; the tests and the
# benchmarks are left to scripts/test.sh.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bash "$repo/scripts/install-deps.sh" runtime
cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZIRM_TESTS=OFF -DZIRM_BENCH=OFF >/dev/null
cmake --build "$repo/build" -j"$(nproc)" --target zirmmenu zirmuser zirmentry
if [ $# -gt 0 ]; then
  mkdir -p "$1"
  cd "$1"
  shift
fi
# The shell keeps many tables and indexes open: make sure it may open enough files.
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt 64 ]; then
  ulimit -n 64 2>/dev/null || true
fi
exec "$repo/build/src/zirmmenu" "$@"
