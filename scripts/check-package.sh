#!/usr/bin/env bash
# What a new user and a site see: the README's start command on a fresh copy of the
# sources (the files git tracks, as a clone has them) builds both programs with tests and
# benchmarks off; the Debian package built from that build holds only FHS paths, depends
# on the ncurses runtime alone, and its unpacked programs and manual pages work.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

copy="$work/zirm"
mkdir -p "$copy"
(cd "$repo" && git ls-files -z | tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$copy"

# The start command, asked only for the version: it builds, answers and makes no file,
# not even the folder named.
version="$(bash "$copy/scripts/start.sh" "$work/run" --version | tail -n 1)"
case "$version" in "zirmmenu (ZIRM MENU) 2."*) ;; *) fail "start command answered: $version" ;; esac
[ ! -e "$work/run" ] || fail "--version made the folder $work/run"
# Up to date, it prints nothing of the build: only the shell's answer.
said="$(bash "$copy/scripts/start.sh" "$work/run" --version 2>&1)"
[ "$said" = "$version" ] || fail "an up-to-date start printed more than the version: $said"
bash "$copy/scripts/start.sh" "$work/run" --help 2>&1 | head -n 1 | grep -q "^Usage: zirmmenu" || fail "start.sh DIR --help"
[ ! -e "$work/run" ] || fail "--help made the folder $work/run"
# A build that fails shows its log.
cp "$copy/src/main.cpp" "$work/main.cpp"
echo "this is no C++" >> "$copy/src/main.cpp"
if failed="$(bash "$copy/scripts/start.sh" "$work/run" --version 2>&1)"; then fail "a broken build started"; fi
echo "$failed" | grep -q "start.sh: the build failed" || fail "a failed build said: $failed"
echo "$failed" | grep -q "error" || fail "a failed build showed no compiler error: $failed"
cp "$work/main.cpp" "$copy/src/main.cpp"
bash "$copy/scripts/start.sh" "$work/run" --version >/dev/null 2>&1 || fail "the start command did not build again"
"$copy/build/src/zirmuser" --version >/dev/null || fail "the start command left no working zirmuser"
"$copy/build/src/zirmentry" --version >/dev/null || fail "the start command left no working zirmentry"
grep -q '^ZIRM_TESTS:BOOL=OFF' "$copy/build/CMakeCache.txt" || fail "the start command configured the tests"
grep -q '^ZIRM_BENCH:BOOL=OFF' "$copy/build/CMakeCache.txt" || fail "the start command configured the benchmarks"

(cd "$copy/build" && cpack --config CPackConfig.cmake >/dev/null)
deb="$(ls "$copy"/build/package/zirmmenu_*.deb)"
echo "package: $(basename "$deb")"

# Every path in the package is one the FHS gives a program, its manual pages or its data.
allowed='^\./(usr/(bin/(zirmmenu)?|sbin/(zirmuser|zirmentry)?|share/(man/(man1/(zirmmenu\.1\.gz)?|man8/(zirmuser\.8\.gz|zirmentry\.8\.gz)?)?|doc/(zirmmenu/(copyright|changelog\.Debian\.gz)?)?|zirmmenu/.*)?)?)?$'
paths="$(dpkg -c "$deb" | awk '{print $6}')"
bad="$(echo "$paths" | grep -Ev "$allowed" || true)"
[ -z "$bad" ] || fail "paths outside the FHS places: $bad"
for p in ./usr/bin/zirmmenu ./usr/sbin/zirmuser ./usr/sbin/zirmentry ./usr/share/man/man1/zirmmenu.1.gz \
  ./usr/share/man/man8/zirmuser.8.gz ./usr/share/man/man8/zirmentry.8.gz ./usr/share/zirmmenu/ ./usr/share/zirmmenu/ZIRMMENU.DOC \
  ./usr/share/doc/zirmmenu/copyright ./usr/share/doc/zirmmenu/changelog.Debian.gz; do
  echo "$paths" | grep -qx "$p" || fail "$p is missing from the package"
done
# The C library and the terminal library, nothing else.
depends="$(dpkg-deb -f "$deb" Depends)"
names="$(echo "$depends" | tr ',' '\n' | sed -E 's/^ *([^ ]+).*/\1/' | sort | tr '\n' ' ')"
[ "$names" = "libc6 libtinfo6 " ] || fail "Depends: $depends"
# What lintian finds: no error; the warnings it may give are listed in docs/manual.md
# ("Installing") with the reason each stays.
# Without lintian (the test command's dependencies install it) the check is skipped, said so.
if command -v lintian >/dev/null; then
  verdict="$(lintian "$deb" 2>&1 | grep -v "root privileges" || true)"
  if echo "$verdict" | grep -q '^E:'; then fail "lintian: $verdict"; fi
  echo "lintian: ${verdict:-clean}"
else
  echo "lintian: not installed, check skipped"
fi

# Unpacked into a scratch root, as dpkg would install it.
root="$work/root"
dpkg -x "$deb" "$root"
"$root/usr/bin/zirmmenu" --version | grep -q "^zirmmenu (ZIRM MENU) 2\." || fail "installed zirmmenu --version"
"$root/usr/sbin/zirmuser" --version | grep -q "^zirmuser (ZIRM MENU) 2\." || fail "installed zirmuser --version"
"$root/usr/sbin/zirmentry" --version | grep -q "^zirmentry (ZIRM MENU) 2\." || fail "installed zirmentry --version"
# The programs need no shared library but the C library and the one the package depends on.
for program in "$root/usr/bin/zirmmenu" "$root/usr/sbin/zirmuser" "$root/usr/sbin/zirmentry"; do
  needed="$(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' |
            grep -Ev '^(libtinfo\.so\.6|libc\.so\.6|libm\.so\.6|ld-linux.*)$' || true)"
  [ -z "$needed" ] || fail "$program needs libraries the package does not depend on: $needed"
done
for page in zirmmenu zirmuser zirmentry; do
  found="$(MANPATH="$root/usr/share/man" man -w "$page")"
  case "$found" in "$root"/*) ;; *) fail "man found $page at $found" ;; esac
  warnings="$(MANPATH="$root/usr/share/man" MANWIDTH=80 man --warnings "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
  MANPATH="$root/usr/share/man" MANWIDTH=80 man "$page" 2>/dev/null | grep -q "^NAME" || fail "man $page shows no page"
done
echo "start command and package: fine"
