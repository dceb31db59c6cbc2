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
# dies of a signal as it starts or ends. The program itself then dies before
# its first line, or after its summary; a child it starts dies before its
# first instruction, and the program's CreateProcess fails with Wine's
# "内部错误" (ERROR_INTERNAL_ERROR), which Windows does not give for a start.
# Such a run is run once more, after a "wine-run: Wine crashed" line that
# keeps the first run's reason.
#
# A crash can also hit a child in ways that its test cannot tell from a
# fault: a start that fails, or a child (or its console host) that is gone
# and leaves a wrong answer. So a run that ends with its summary and a few
# failed cases runs those cases once more, alone; a case passes only when
# that second run passes it. The first run's output is kept beside its
# result file (NAME.xml.first-run), the cases in NAME.xml.second-run, and
# scripts/counts.sh counts them as passed on a second run.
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
summary() { grep -qE '^\[  (PASSED|FAILED)  \]' "$out"; }

for attempt in 1 2; do
  run_once "$@"
  ((listing == 0)) || break
  why=""
  if grep -q '^wine-run: Wine crashed' "$out"; then
    why="a Wine process died of a signal"
  elif ! summary && [[ ! -s $out ]]; then
    why="the program ended with exit status $rc before its first line"
  elif ((rc != 0)) && grep -q '内部错误' "$out"; then
    why="a child process died as Wine started it"
  fi
  [[ -n $why && $attempt -eq 1 ]] || break
  note="Wine crashed ($why): $(basename "${1:-?}")${GTEST_SHARD_INDEX:+ shard $GTEST_SHARD_INDEX} runs again"
  echo
  echo "wine-run: $note"
  # ctest shows only a failed test's output: the runner's summary reads this.
  if [[ -n ${PARVO_WINE_CRASH_LOG:-} ]]; then echo "$note" >>"$PARVO_WINE_CRASH_LOG"; fi
done
# The cases the summary lists as failed, one a line ("Suite.Case" or
# "Prefix/Suite.Case/Param"), from the block after "listed below:".
failed_cases() {
  tr -d '\r' <"$out" | awk '/^\[  FAILED  \] [0-9]+ tests?, listed below:/ { block = 1; next }
    block && /^\[  FAILED  \] / { name = $4; sub(/,$/, "", name); print name; next }
    block { block = 0 }'
}
# At most this many failed cases are run again: more is a fault, not Wine.
max_second_run=3
xml=""
for arg in "$@"; do [[ $arg == --gtest_output=xml:* ]] && xml=${arg#--gtest_output=xml:} && xml=${xml#Z:}; done
if ((listing == 0 && rc != 0)) && summary && [[ -n $xml ]]; then
  mapfile -t cases < <(failed_cases)
  if ((${#cases[@]} > 0 && ${#cases[@]} <= max_second_run)); then
    cp "$out" "$xml.first-run"
    args=()
    for arg in "$@"; do [[ $arg == --gtest_output=* ]] || args+=("$arg"); done
    filter=$(IFS=:; echo "${cases[*]}")
    echo
    echo "wine-run: ${#cases[@]} failed: runs them again alone: $filter"
    shard_index=${GTEST_SHARD_INDEX-}
    unset GTEST_SHARD_INDEX GTEST_TOTAL_SHARDS
    run_once "${args[@]}" "--gtest_filter=$filter"
    if ((rc == 0)) && tr -d '\r' <"$out" | grep -qx "\[  PASSED  \] ${#cases[@]} tests\?\."; then
      printf '%s\n' "${cases[@]}" >"$xml.second-run"
      note="passed on a second run under Wine: $(basename "${1:-?}")${shard_index:+ shard $shard_index}: $filter"
      echo "wine-run: $note"
      if [[ -n ${PARVO_WINE_CRASH_LOG:-} ]]; then echo "$note" >>"$PARVO_WINE_CRASH_LOG"; fi
    else
      # Failed twice: ctest shows both runs.
      rm -f "$xml.first-run"
      ((rc != 0)) || rc=1
      echo "wine-run: failed again when run alone"
    fi
    exit "$rc"
  fi
fi
if ((listing == 0)) && ! summary; then
  echo
  echo "wine-run: $(basename "${1:-?}") ended with exit status $rc before its test summary" \
    "($(wc -c <"$out") bytes of output above)"
  ((rc != 0)) || rc=1
fi
exit "$rc"
