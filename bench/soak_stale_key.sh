#!/usr/bin/env bash
# The soak tool's check finds a key that the table and its index disagree about (what a
# kill between a record write and its index update leaves), and a rebuild mends it.
#   soak_stale_key.sh path/to/zirm_soak
set -euo pipefail
soak="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$soak" --processes 2 --seconds 1 --records 200 --dir "$dir" >/dev/null
"$soak" --check "$dir" >/dev/null
# Record 1's key changes in the table alone.
/usr/bin/python3 - "$dir/SOAK.DBF" <<'PY'
import sys
path = sys.argv[1]
b = bytearray(open(path, 'rb').read())
header = b[8] | b[9] << 8
b[header + 10:header + 20] = b'ZZSTALE   '
open(path, 'wb').write(b)
PY
if "$soak" --check "$dir" >"$dir/out.txt" 2>&1; then
  echo "the stale key was not found"; cat "$dir/out.txt"; exit 1
fi
grep -q "stale key for record 1" "$dir/out.txt" || { cat "$dir/out.txt"; exit 1; }
"$soak" --rebuild "$dir" >/dev/null
"$soak" --check "$dir" >/dev/null || { echo "the rebuild did not mend the index"; exit 1; }
echo "stale key found, rebuild mended it"
