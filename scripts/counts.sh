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
