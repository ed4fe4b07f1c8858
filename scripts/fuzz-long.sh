#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a given number of seconds each, keeping
# going after a crash, and keeps each new crash, hang or out-of-memory input under
# fuzz/crashes/<target>/. The working corpus grows in build-fuzz/corpus/<target>/ and
# starts from fuzz/seeds/<target>/; --keep-corpus merges what it found back into the seeds.
#
#   bash scripts/fuzz-long.sh [--seconds N] [--jobs N] [--keep-corpus] [target ...]
#
# Not part of the test command (scripts/test.sh runs each target for a short time only).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
jobs=1
keep_corpus=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --keep-corpus) keep_corpus=1; shift ;;
    -h|--help) sed -n 2,9p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz-long: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "fuzz-long: --seconds needs a whole number" >&2; exit 2 ;; esac
case "$jobs" in ''|*[!0-9]*|0) echo "fuzz-long: --jobs needs a whole number above 0" >&2; exit 2 ;; esac

echo "== building the fuzz targets (clang, build-fuzz/)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZIRM_FUZZ=ON -DZIRM_TESTS=OFF -DZIRM_BENCH=OFF >/dev/null
nice cmake --build build-fuzz -j"$(nproc)" >/dev/null

if [ ${#targets[@]} -eq 0 ]; then
  for fuzzer in build-fuzz/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] && targets+=("$(basename "$fuzzer")")
  done
fi

total_new=0
for name in "${targets[@]}"; do
  fuzzer="build-fuzz/fuzz/$name"
  if [ ! -x "$fuzzer" ]; then
    echo "fuzz-long: no fuzz target $name" >&2
    exit 2
  fi
  corpus="build-fuzz/corpus/$name"
  crashes="fuzz/crashes/$name"
  work="build-fuzz/artifacts/$name"
  mkdir -p "$corpus" "$crashes" "$work"
  seeds="fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  echo "== $name for $seconds seconds"
  # The fork mode lets the run go on after a crash, a hang or running out of memory;
  # each such input lands in the work folder first, so that only new ones are kept.
  status=0
  "$fuzzer" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" "$corpus" $seeds >"$work/log.txt" 2>&1 || status=$?
  tail -n 3 "$work/log.txt"
  new=0
  for artifact in "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$work"/leak-*; do
    [ -f "$artifact" ] || continue
    kept="$crashes/$(basename "$artifact")"
    if [ ! -e "$kept" ]; then
      cp "$artifact" "$kept"
      new=$((new + 1))
      echo "   new: $kept"
    fi
    rm -f "$artifact"
  done
  [ "$new" -eq 0 ] && rmdir "$crashes" 2>/dev/null || true
  total_new=$((total_new + new))
  if [ "$keep_corpus" -eq 1 ] && [ -n "$seeds" ]; then
    "$fuzzer" -merge=1 "$seeds" "$corpus" >/dev/null 2>&1
  fi
  [ "$status" -eq 0 ] || echo "   (the fuzzer ended with status $status; see $work/log.txt)"
done

rmdir fuzz/crashes 2>/dev/null || true
echo "== $total_new new input(s) kept under fuzz/crashes/"
[ "$total_new" -eq 0 ]
