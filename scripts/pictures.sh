#!/usr/bin/env bash
# Takes the README's pictures from the program's own screens (the table in
# src/tools/readme_pictures.cpp) into docs/pictures/NAME.svg. With --check, changes
# nothing and fails when a picture there is not what the program shows now, or is no
# longer in the table. Uses the build folder "build" (or $ZIRM_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
build="$repo/${ZIRM_BUILD_DIR:-build}"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zirm_pictures >/dev/null
tool="$build/src/zirm_pictures"
check=false
[ "${1:-}" = --check ] && check=true
out="$repo/docs/pictures"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
names="$("$tool" --list)"
for name in $names; do
  mkdir "$work/$name"
  # Each picture starts the shell in an empty folder of its own.
  (cd "$work/$name" && "$tool" "$name") > "$work/$name.svg"
  python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$work/$name.svg"
  if $check; then
    if ! cmp -s "$work/$name.svg" "$out/$name.svg"; then
      echo "docs/pictures/$name.svg is not what the program shows now: run scripts/pictures.sh" >&2
      status=1
    fi
  else
    cp "$work/$name.svg" "$out/$name.svg"
  fi
done
for file in "$out"/*.svg; do
  [ -e "$file" ] || continue
  name="$(basename "$file" .svg)"
  if ! grep -qx "$name" <<<"$names"; then
    echo "docs/pictures/$name.svg is no picture of the table" >&2
    status=1
  fi
done
$check && [ $status -eq 0 ] && echo "pictures: current"
exit $status
