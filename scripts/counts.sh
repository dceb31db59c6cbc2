# Sourced by ./test and the steps in scripts/test-*.sh. A step's counts go
# to $PARVO_RESULTS/NAME as "PASSED FAILED SKIPPED"; each skipped test's
# reason goes to $PARVO_RESULTS/skips/NAME, one "REASON<tab>TEST" a line.
# A skipped test is never counted as passed.

# write_counts NAME PASSED FAILED SKIPPED [SKIP_LINES_FILE]
write_counts() {
  local dir=${PARVO_RESULTS:-}
  [[ -n $dir ]] || return 0
  mkdir -p "$dir/skips"
  echo "$2 $3 $4" >"$dir/$1"
  if [[ -n ${5:-} && -s $5 ]]; then cp "$5" "$dir/skips/$1"; else rm -f "$dir/skips/$1"; fi
}

# tap_counts TAP SKIP_LINES_FILE: sets tap_passed, tap_failed, tap_skipped
# from node's TAP summary and writes the reasons of its "# SKIP" lines.
tap_counts() {
  tap_passed=$(awk '$1 == "#" && $2 == "pass" { n = $3 } END { print n + 0 }' "$1")
  tap_failed=$(awk '$1 == "#" && ($2 == "fail" || $2 == "cancelled") { n += $3 } END { print n + 0 }' "$1")
  tap_skipped=$(awk '$1 == "#" && ($2 == "skipped" || $2 == "todo") { n += $3 } END { print n + 0 }' "$1")
  awk '/^ *ok [0-9]+ - .* # (SKIP|TODO)/ {
         line = $0; sub(/^ *ok [0-9]+ - /, "", line)
         at = match(line, / # (SKIP|TODO)/)
         name = substr(line, 1, at - 1); reason = substr(line, at + RLENGTH)
         sub(/^ +/, "", reason); if (reason == "") reason = "no reason given"
         print reason "\t" name }' "$1" >"$2"
}

# gtest_log_skips LOG: the reasons of the skipped tests in a gtest output
# (ctest's Testing/Temporary/LastTest.log), as "REASON<tab>TEST" lines.
gtest_log_skips() {
  awk '/: Skipped$/ { grab = 1; reason = ""; next }
       /^\[  SKIPPED \] / {
         if (grab) { name = $4; if (reason == "") reason = "no reason given"; print reason "\t" name }
         grab = 0; next }
       grab && NF { reason = reason (reason == "" ? "" : " ") $0 }' "$1"
}

# gtest_xml_skips FILE...: the same from gtest's XML result files.
gtest_xml_skips() {
  awk '/<testcase / && /result="skipped"/ {
         match($0, / name="[^"]*"/); name = substr($0, RSTART + 7, RLENGTH - 8)
         match($0, / classname="[^"]*"/); name = substr($0, RSTART + 12, RLENGTH - 13) "." name
         pending = 1; next }
       pending && /<skipped message="/ {
         match($0, /message="[^"]*"/); m = substr($0, RSTART + 9, RLENGTH - 10)
         at = index(m, "&#x0A;"); reason = at ? substr(m, at + 6) : ""
         gsub(/&#x0A;/, " ", reason); gsub(/&quot;/, "\"", reason); gsub(/&apos;/, "\x27", reason)
         gsub(/&lt;/, "<", reason); gsub(/&gt;/, ">", reason); gsub(/&amp;/, "\\&", reason)
         if (reason == "") reason = "no reason given"
         print reason "\t" name; pending = 0 }' "$@"
}

# shard_counts RESULTS_DIR CTEST_LOG SKIP_LINES_FILE [CTEST_STATUS]: sets shard_passed,
# shard_failed, shard_skipped and shard_summary for suites that ctest runs in
# shards (cmake/tests.cmake), each leaving a gtest XML file in RESULTS_DIR:
# the cases are counted from those files, a shard that left none counts as
# one failure, and so does a shard that ctest failed although its file shows
# every case passed (it crashed, hung or failed on its way out); those are
# named in shard_ended_badly. Under Wine a failed shard's file is that of its
# second run (scripts/wine-run.sh); NAME.xml.second-run lists the cases that
# failed first and passed there. With ctest's exit status as CTEST_STATUS, a
# run that ctest failed counts one failure at least. Returns 1 when ctest
# printed no summary.
shard_counts() {
  local dir=$1 log=$2 skips=$3 status=${4:-0} cases case_failures shards reported case_skips second
  shard_passed=0 shard_failed=0 shard_skipped=0 shard_summary=""
  grep -qE 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" || return 1
  read -r cases case_failures < <(cat "$dir"/*.xml 2>/dev/null | grep '^<testsuites ' |
    awk '{ for (i = 1; i <= NF; i++) if (match($i, /^(tests|failures|errors)="[0-9]+"/)) {
             split($i, kv, "\""); if ($i ~ /^tests=/) t += kv[2]; else f += kv[2] } }
         END { print t + 0, f + 0 }')
  second=$(cat "$dir"/*.xml.second-run 2>/dev/null | wc -l)
  shards=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$log")
  # Shards are named TARGET.shardN and leave TARGET.N.xml (cmake/tests.cmake).
  local test file
  shard_ended_badly=()
  while read -r test; do
    file=$dir/${test%.shard*}.${test##*.shard}.xml
    [[ -f $file ]] || continue
    grep -qE '^<testsuites [^>]*(failures|errors)="[1-9]' "$file" && continue
    shard_ended_badly+=("$test")
  done < <(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" | grep -vE ' +Passed +[0-9.]+ sec' |
    sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1/')
  reported=$(find "$dir" -maxdepth 1 -name '*.xml' | wc -l)
  gtest_xml_skips "$dir"/*.xml >"$skips" 2>/dev/null
  case_skips=$(wc -l <"$skips")
  shard_skipped=$case_skips
  shard_passed=$((cases - case_failures - case_skips))
  shard_failed=$((case_failures + shards - reported + ${#shard_ended_badly[@]}))
  shard_summary="$cases cases in $shards shards, $case_failures failed, $case_skips skipped, $((shards - reported)) shards left no result"
  ((${#shard_ended_badly[@]} == 0)) ||
    shard_summary+=", ${#shard_ended_badly[@]} failed by ctest with every case passed (${shard_ended_badly[*]})"
  ((second == 0)) || shard_summary+=", $second failed once and passed on a second run"
  if ((status != 0 && shard_failed == 0)); then
    shard_failed=1
    shard_summary+=", and ctest failed the run where no shard shows why"
  fi
}

# failure_lines LOG: the lines of a step's output that name what failed (a
# gtest case, a ctest test, a page test, a TAP test, a check), once each and
# at most 20; with none of those, the step's last lines.
failure_lines() {
  local plain
  plain=$(sed -E 's/\x1b\[[0-9;]*[A-Za-z]//g; s/^(\[  FAILED  \] [^ ]+) \([0-9]+ ms\)$/\1/' "$1" 2>/dev/null)
  local named
  named=$(grep -aE '^\[  FAILED  \] [^ ]+( \(|$)|\*\*\*(Failed|Timeout|Exception)|^ *(FAIL|×|✗) |^ *not ok [0-9]+ |^ *[A-Za-z]*Error:|[Uu]nhandled (error|rejection)|^[a-z -]+: .*(differs|left no|ended .* before)' \
    <<<"$plain" | grep -avE '# (SKIP|TODO)' | sed -E 's/^ +//' | awk '!seen[$0]++' | head -20)
  if [[ -n $named ]]; then cut -c1-240 <<<"$named"; else grep -av '^ *$' <<<"$plain" | tail -8 | cut -c1-240; fi
}
