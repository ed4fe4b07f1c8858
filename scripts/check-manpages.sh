#!/usr/bin/env bash
# Checks the manual pages: groff finds nothing to warn about in any of them, and the
# shell's page names every environment variable the program reads.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for page in man/*.[1-8]; do
  warnings="$(groff -ww -man -Tutf8 -z "$page" 2>&1)"
  if [ -n "$warnings" ]; then
    echo "$page: groff warns:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
# Variables read by name, and the two families read by a computed name.
names="$(grep -rhoE '(getenv\(|env_value\(env, |environment_variable\()"[A-Za-z_0-9]+"' src | sed -E 's/.*"(.*)"/\1/' | sort -u)"
for name in $names ZIRM_DRIVE_ ZIRM_LPT; do
  if ! grep -q "$name" man/zirmmenu.1; then
    echo "man/zirmmenu.1 does not name the environment variable $name" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "manual pages: no warnings, every environment variable named"
exit $status
