#!/usr/bin/env bash
# Runs the page's tests (components, then the built page in a browser); writes
# its counts to $PARVO_RESULTS/ui (scripts/counts.sh).
set -uo pipefail
cd "$(dirname "$0")/../ui"
# shellcheck source=counts.sh
source ../scripts/counts.sh
report=$(mktemp)
tap=$(mktemp)
skips=$(mktemp)
bskips=$(mktemp)
trap 'rm -f "$report" "$tap" "$skips" "$bskips"' EXIT
ok=1

npx vitest run --reporter=default --reporter=json --outputFile.json="$report" || ok=0
counts=$(node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  // A file that fails to load has no failed test of its own: count it once.
  const broken = r.testResults.filter((f) => f.status === "failed" &&
    !f.assertionResults.some((a) => a.status === "failed")).length;
  console.log(`${r.numPassedTests} ${r.numFailedTests + broken} ${r.numPendingTests + r.numTodoTests}`);
  const lines = r.testResults.flatMap((f) => f.assertionResults
    .filter((a) => a.status === "pending" || a.status === "skipped" || a.status === "todo")
    .map((a) => `skipped in the page tests\t${a.fullName}`));
  require("fs").writeFileSync(process.argv[2], lines.map((l) => l + "\n").join(""));' \
  "$report" "$skips" 2>/dev/null) || counts="0 1 0"
read -r passed failed skipped <<<"$counts"

[[ -f dist/index.html ]] || npm run --silent build >/dev/null || ok=0
node --test --test-reporter=tap browser/ >"$tap" 2>&1 || ok=0
cat "$tap"
tap_counts "$tap" "$bskips"
cat "$bskips" >>"$skips"
passed=$((passed + tap_passed))
failed=$((failed + tap_failed))
skipped=$((skipped + tap_skipped))

if ((ok == 0 && failed == 0)); then failed=1; fi
echo "ui: $passed passed, $failed failed, $skipped skipped"
write_counts ui "$passed" "$failed" "$skipped" "$skips"
((ok == 1 && failed == 0))
