#!/usr/bin/env bash
# Runs every benchmark as docs/benchmarks.md lists them for the final figures, on the build
# the README's commands make (build/, RelWithDebInfo). Builds nothing; prints each command
# with the load average before it, then its figures. Take it on a quiet machine:
#
#   bash scripts/benchmarks.sh > figures.txt
set -u
cd "$(dirname "$0")/.."
bench=build/bench
if [ ! -x "$bench/bench_startup" ]; then
  echo "benchmarks: $bench has no benchmarks; build with -DZIRM_BENCH=ON first" >&2
  exit 1
fi
status=0
while read -r command; do
  [ -n "$command" ] || continue
  echo "== \$ build/bench/$command    (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  # shellcheck disable=SC2086
  "$bench"/$command || status=1
  echo
done <<'LIST'
bench_startup
bench_viewer
bench_launch
bench_tables
bench_bulk
bench_utilities
bench_indexes
bench_indexes --seek-sizes 1000000,10000000
bench_indexes --records 10000000 --runs 3
bench_expressions
bench_cindex
bench_terminal
bench_pick_list
bench_browse
bench_help
bench_menu_editor
bench_zirmentry
LIST
exit $status
