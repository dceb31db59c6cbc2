#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest. Wine passes its standard
# error on to the console hosts it starts, and under load a host can outlive
# the program (when a console child is killed while it starts), holding
# ctest's pipe open until the test's time limit. So the program writes to a
# file, streamed to ctest until the program ends. A program that ends
# without its test runner's summary (a crash, an abort, Wine itself failing)
# is reported with its exit status, so the failure keeps its reason.
#
# Wine 8 on this kernel now and then crashes in its own code: a Wine process
# dies of a signal as it starts or ends, or a child it starts dies before its
# first instruction and the program's CreateProcess fails with Wine's
# "内部错误" (ERROR_INTERNAL_ERROR), which Windows does not give for a start.
# A crash can also hit a child in ways its test cannot tell from a fault,
# and leave a few failed cases. Such a run is run once more, whole, with the
# same shard and so the same cases in the same order, in a fresh copy of the
# prefix as it was before the suites ($PARVO_WINE_PRISTINE): a case that
# needs what an earlier run left in the prefix, or what its neighbour left in
# the process, fails there again. The second run's result file is the one
# that counts; the first run's output is kept as NAME.xml.first-run, and the
# cases that failed first and passed there are listed in NAME.xml.second-run
# (scripts/counts.sh names them). Without $PARVO_WINE_PRISTINE nothing runs
# again.
set -u
out=$(mktemp "${TMPDIR:-/tmp}/parvo-wine.XXXXXX")
trap 'rm -f "$out"' EXIT

# One run of the program: its output streamed, its status in $rc; a death by
# a signal leaves the line that says so in the output, "Wine crashed" for the
# signals of a crash.
run_once() {
  : >"$out"
  WINEDEBUG=${WINEDEBUG:--all} perl -e '
    my $pid = fork() // exit 126;
    if ($pid == 0) { exec { $ARGV[0] } @ARGV; exit 127 }
    $SIG{TERM} = $SIG{INT} = sub { kill "TERM", $pid };
    waitpid($pid, 0);
    my $status = $?;
    my $signal = $status & 127;
    if ($signal) {
      # A crash, or an end by another process (a time limit, a kill).
      my $crash = grep { $_ == $signal } (4, 6, 7, 8, 11);
      printf "\nwine-run: %s: the process died of signal %d\n",
        $crash ? "Wine crashed" : "ended", $signal;
      exit 1;
    }
    exit($status >> 8);' /usr/bin/wine "$@" >"$out" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null' TERM INT
  tail -n +1 -f --pid="$pid" "$out" &
  tailer=$!
  wait "$pid"
  rc=$?
  wait "$tailer"
}

listing=0
for arg in "$@"; do [[ $arg == --gtest_list_tests ]] && listing=1; done
run_once "$@"
((listing == 0)) || exit "$rc"

# gtest's own summary line; a case's "[  FAILED  ]" line is not one.
summary() { tr -d '\r' <"$out" | grep -qE '^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran\.'; }
# The cases the summary lists as failed, one a line ("Suite.Case" or
# "Prefix/Suite.Case/Param"), from the block after "listed below:".
failed_cases() {
  tr -d '\r' <"$out" | awk '/^\[  FAILED  \] [0-9]+ tests?, listed below:/ { block = 1; next }
    block && /^\[  FAILED  \] / { name = $4; sub(/,$/, "", name); print name; next }
    block { block = 0 }'
}
ended_early() {
  summary && return 1
  echo
  echo "wine-run: $(basename "${1:-?}") ended with exit status $rc before its test summary" \
    "($(wc -c <"$out") bytes of output above)"
}

# At most this many failed cases are run again: more is a fault, not Wine.
max_second_run=3
xml=""
for arg in "$@"; do [[ $arg == --gtest_output=xml:* ]] && xml=${arg#--gtest_output=xml:} && xml=${xml#Z:}; done
cases=()
why=""
if grep -q '^wine-run: Wine crashed' "$out"; then
  why="a Wine process died of a signal"
elif [[ ! -s $out ]]; then
  why="the program ended with exit status $rc before its first line"
elif ((rc != 0)) && grep -q '内部错误' "$out"; then
  why="a child process died as Wine started it"
elif ((rc != 0)) && summary; then
  mapfile -t cases < <(failed_cases)
  if ((${#cases[@]} > 0 && ${#cases[@]} <= max_second_run)); then
    why="${#cases[@]} failed: $(IFS=:; echo "${cases[*]}")"
  fi
fi
pristine=${PARVO_WINE_PRISTINE:-}
if [[ -z $why || -z $pristine || ! -f $pristine/system.reg ]]; then
  if ended_early "$@"; then ((rc != 0)) || rc=1; fi
  exit "$rc"
fi

name="$(basename "${1:-?}")${GTEST_SHARD_INDEX:+ shard $GTEST_SHARD_INDEX}"
note="run again in a fresh prefix ($why): $name"
echo
echo "wine-run: $note"
# ctest shows only a failed test's output: the runner's summary reads this.
if [[ -n ${PARVO_WINE_CRASH_LOG:-} ]]; then echo "$note" >>"$PARVO_WINE_CRASH_LOG"; fi
if [[ -n $xml ]]; then
  cp "$out" "$xml.first-run"
  rm -f "$xml" "$xml.second-run"
fi
fresh=$(mktemp -d "$(dirname "$pristine")/wine-again.XXXXXX")
trap 'rm -f "$out"; WINEPREFIX=$fresh wineserver -k 2>/dev/null; rm -rf "$fresh"' EXIT
cp -a "$pristine/." "$fresh/"
export WINEPREFIX=$fresh
# Its own server, started apart, so that it holds no pipe of ctest's.
wineserver -p </dev/null >/dev/null 2>&1
run_once "$@"
if ((rc == 0)) && summary; then
  if ((${#cases[@]})); then
    [[ -z $xml ]] || printf '%s\n' "${cases[@]}" >"$xml.second-run"
    note="passed on a second run in a fresh prefix: $name: $(IFS=:; echo "${cases[*]}")"
    echo "wine-run: $note"
    if [[ -n ${PARVO_WINE_CRASH_LOG:-} ]]; then echo "$note" >>"$PARVO_WINE_CRASH_LOG"; fi
  fi
  exit 0
fi
# Failed twice: ctest shows both runs.
[[ -z $xml ]] || rm -f "$xml.first-run"
summary || ended_early "$@"
((rc != 0)) || rc=1
echo "wine-run: failed again on its second run"
exit "$rc"
