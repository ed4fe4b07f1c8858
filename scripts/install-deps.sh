#!/usr/bin/env bash
# Installs the Debian packages a set of work needs, those that are missing only:
#   runtime  building and running the shell and zirmuser (the start command)
#   test     everything: also the tests, the benchmarks, the fuzz targets, the manual
#            page check and the package (the test command; the default)
set -euo pipefail
runtime=(g++ make cmake pkg-config libncurses-dev)
test_only=(googletest libgtest-dev libbenchmark-dev libvterm-dev clang python3
  python3-dbfread python3-dbf libdbd-xbase-perl dialog groff-base man-db less
  samba python3-impacket lintian dpkg-dev)
# The runtime set leaves out what its packages merely recommend, to stay small.
options=()
case "${1:-test}" in
  runtime) packages=("${runtime[@]}"); options=(--no-install-recommends) ;;
  test) packages=("${runtime[@]}" "${test_only[@]}") ;;
  *) echo "usage: $0 [runtime|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q "${options[@]}" "${missing[@]}"
