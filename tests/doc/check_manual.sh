#!/bin/sh
# Renders the manual page the way man does and fails on any warning (-ww:
# every warning groff has, such as unknown macros, bad escapes and lines that
# cannot be broken), and when its title line names another version.
#   check_manual.sh PAGE VERSION
set -eu
page="$1"
version="$2"
if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed: tools/deps test installs it (Debian package groff-base)" >&2
  exit 1
fi
warnings="$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)"
if [ -n "$warnings" ]; then
  echo "$page: groff reports:" >&2
  echo "$warnings" >&2
  exit 1
fi
if ! head -n 1 "$page" | grep -q "\"toxan $version\""; then
  echo "$page: the title line does not name toxan $version:" >&2
  head -n 1 "$page" >&2
  exit 1
fi
