#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest. Wine passes its standard
# error on to the console hosts it starts, and under load a host can outlive
# the program (when a console child is killed while it starts), holding
# ctest's pipe open until the test's time limit. So the program writes to a
# file, streamed to ctest until the program ends. A program that ends
# without its test runner's summary (a crash, an abort, Wine itself failing)
# is reported with its exit status, so the failure keeps its reason.
set -u
out=$(mktemp "${TMPDIR:-/tmp}/parvo-wine.XXXXXX")
WINEDEBUG=${WINEDEBUG:--all} /usr/bin/wine "$@" >"$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null' TERM INT
tail -n +1 -f --pid="$pid" "$out" &
tailer=$!
wait "$pid"
rc=$?
wait "$tailer"
listing=0
for arg in "$@"; do [[ $arg == --gtest_list_tests ]] && listing=1; done
if ((listing == 0)) && ! grep -qE '^\[  (PASSED|FAILED)  \]' "$out"; then
  echo
  echo "wine-run: $(basename "${1:-?}") ended with exit status $rc before its test summary" \
    "($(wc -c <"$out") bytes of output above)"
  ((rc != 0)) || rc=1
fi
rm -f "$out"
exit "$rc"
