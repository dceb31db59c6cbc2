#!/usr/bin/env bash
# Checks the Windows step's own verdicts: a stand-in test program
# (tests/tools/runner_standin.cpp) ends in each way the step must judge,
# run by ctest through scripts/wine-run.sh and counted by shard_counts
# (scripts/counts.sh) as the suites are; each must come out red or green as
# the table says, with the line that names why. Runs in a copy of the
# pristine prefix, with a Wine server of its own.
# Usage: windows-runner-checks.sh BUILD_DIR PRISTINE_PREFIX RESULTS_FILE
# Writes "PASSED FAILED" to RESULTS_FILE.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=counts.sh
source "$root/scripts/counts.sh"
build=$1
export PARVO_WINE_PRISTINE=$2
results=$3
program=$build/runner_standin.exe
[[ -f $program ]] || { echo "runner checks: $program is missing"; echo "0 1" >"$results"; exit 1; }

work=$(mktemp -d "$build/runner-checks.XXXXXX")
mkdir -p "$work/prefix" && cp -a "$PARVO_WINE_PRISTINE/." "$work/prefix/"
export WINEPREFIX=$work/prefix
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
wineserver -p </dev/null >/dev/null 2>&1

checks=(
  # stand-in's behaviour | verdict | a line its log must hold
  'passes|green|'
  'exit_3_at_end|red|failed by ctest with every case passed'
  'sigsegv_after_summary|red|died of signal 11'
  'hang_after_summary|red|Timeout'
  'ends_after_a_failed_case|red|before its test summary'
  'fails_on_a_fresh_prefix|red|the prefix was fresh'
  'fails_after_its_neighbour|red|its neighbour ran first'
  'fails_once|green|passed on a second run in a fresh prefix: runner_standin.exe shard 0: Standin.First'
  'sigsegv_once_after_summary|green|run again in a fresh prefix (a Wine process died of a signal)'
)

check() {  # check ROW: runs one stand-in under ctest, writes its verdict
  local mode=${1%%|*} rest=${1#*|} expect want dir log rc got
  expect=${rest%%|*}
  want=${rest#*|}
  dir=$work/$mode
  mkdir -p "$dir/results" "$dir/marks"
  cat >"$dir/CTestTestfile.cmake" <<EOF
add_test([=[runner_standin.shard0]=] "$root/scripts/wine-run.sh" "$program" "--gtest_output=xml:Z:$dir/results/runner_standin.0.xml")
set_tests_properties([=[runner_standin.shard0]=] PROPERTIES TIMEOUT 20 ENVIRONMENT "PARVO_STANDIN=$mode;PARVO_STANDIN_MARKS=Z:$dir/marks;PARVO_WINE_CRASH_LOG=$dir/reruns;GTEST_TOTAL_SHARDS=1;GTEST_SHARD_INDEX=0")
EOF
  : >"$dir/reruns"
  log=$dir/ctest.log
  (cd "$dir" && ctest --output-on-failure >"$log" 2>&1)
  rc=$?
  if ! shard_counts "$dir/results" "$log" "$dir/skips" "$rc"; then
    got="no ctest summary"
  elif ((shard_failed)); then
    got=red
  else
    got=green
  fi
  cat "$dir/reruns" >>"$log"
  echo "$shard_summary" >>"$log"
  if [[ $got != "$expect" ]]; then
    echo "runner check $mode: $got, should be $expect" >"$dir/verdict"
  elif [[ -n $want ]] && ! tr -d '\r' <"$log" | grep -qF -- "$want"; then
    echo "runner check $mode: $got, but its log lacks \"$want\"" >"$dir/verdict"
  else
    echo ok >"$dir/verdict"
  fi
}

for row in "${checks[@]}"; do
  while (($(jobs -rp | wc -l) >= 4)); do wait -n; done
  check "$row" &
done
wait
passed=0 failed=0
for row in "${checks[@]}"; do
  dir=$work/${row%%|*}
  if [[ $(cat "$dir/verdict" 2>/dev/null) == ok ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    cat "$dir/verdict" 2>/dev/null || echo "runner check ${row%%|*} left no verdict"
    tr -d '\r' <"$dir/ctest.log" | tail -25 | sed 's/^/    /'
  fi
done
echo "runner checks: $passed passed, $failed failed"
echo "$passed $failed" >"$results"
((failed == 0))
