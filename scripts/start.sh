#!/usr/bin/env bash
# Builds the shell, zirmuser and zirmentry and starts the shell in the current directory
# (or the directory given as the first argument, made when missing). The first start in
# an empty folder makes every file the shell needs. Installs only what building and
# running need; the tests and the benchmarks are left to scripts/test.sh. The build's
# output goes to build/start.log and is shown only when the build fails, so a start with
# everything up to date prints nothing but the shell. Words after the folder go to the
# shell; when the first of them begins with "-" (--help, --version) the shell answers
# without touching a file, and the folder is not made.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bash "$repo/scripts/install-deps.sh" runtime
build="$repo/build"
log="$build/start.log"
mkdir -p "$build"
[ -x "$build/src/zirmmenu" ] || echo "Building ZIRM MENU (a few minutes the first time; the log: $log)" >&2
if ! { cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRM_TESTS=OFF -DZIRM_BENCH=OFF &&
       cmake --build "$build" -j"$(nproc)" --target zirmmenu zirmuser zirmentry; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "start.sh: the build failed (its log: $log)" >&2
  exit 1
fi
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  dir="$1"
  shift
  case "${1:-}" in
    -*) ;;  # an option: answered without the folder
    *) mkdir -p "$dir" && cd "$dir" ;;
  esac
fi
# The shell keeps many tables and indexes open: make sure it may open enough files.
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt 64 ]; then
  ulimit -n 64 2>/dev/null || true
fi
exec "$build/src/zirmmenu" "$@"
