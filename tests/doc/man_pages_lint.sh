#!/usr/bin/env bash
# Lints the man pages as built (the version filled in): mandoc's checker at
# warning level, and groff through man, as lintian runs it. Any message fails.
set -uo pipefail
if ! command -v mandoc >/dev/null || ! command -v man >/dev/null; then
  echo "mandoc or man is missing (scripts/install-deps installs them)"
  exit 77
fi
status=0
for page in "$@"; do
  found=$(mandoc -T lint -W warning "$page" 2>&1)
  [ -n "$found" ] && { echo "$found"; status=1; }
  found=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -n "$found" ] && { echo "$page: groff: $found"; status=1; }
  # Each page renders to something: a page that formats to nothing passes the checks above.
  lines=$(MANWIDTH=80 man -l "$page" 2>/dev/null | wc -l)
  [ "$lines" -ge 20 ] || { echo "$page: renders to $lines lines"; status=1; }
done
exit $status
