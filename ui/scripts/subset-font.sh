#!/usr/bin/env bash
# Cuts a TrueType font down to printable ASCII and the characters of a text
# file (the built page's own text), and writes it as TrueType again.
# The same inputs give the same bytes. Usage: subset-font.sh FONT TEXT OUT
set -euo pipefail
if (($# != 3)); then
  echo "usage: $0 FONT TEXT OUT" >&2
  exit 2
fi
exec pyftsubset "$1" --text-file="$2" --unicodes=U+0020-007E --output-file="$3"
