#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest. Wine passes its standard
# error on to the console hosts it starts, and under load a host can outlive
# the program (when a console child is killed while it starts), holding
# ctest's pipe open until the test's time limit. So the program writes to a
# file, streamed to ctest until the program ends.
set -u
out=$(mktemp "${TMPDIR:-/tmp}/parvo-wine.XXXXXX")
WINEDEBUG=-all /usr/bin/wine "$@" >"$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null' TERM INT
tail -n +1 -f --pid="$pid" "$out" &
tailer=$!
wait "$pid"
rc=$?
wait "$tailer"
rm -f "$out"
exit "$rc"
