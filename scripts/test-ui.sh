#!/usr/bin/env bash
# Runs the page's tests; writes "PASSED FAILED" to $PARVO_RESULTS/ui.
set -uo pipefail
cd "$(dirname "$0")/../ui"
report=$(mktemp)
trap 'rm -f "$report"' EXIT

npx vitest run --reporter=default --reporter=json --outputFile.json="$report"
rc=$?

counts=$(node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  // A file that fails to load has no failed test of its own: count it once.
  const broken = r.testResults.filter((f) => f.status === "failed" &&
    !f.assertionResults.some((a) => a.status === "failed")).length;
  const failed = r.numFailedTests + broken;
  console.log(`${r.numPassedTests} ${failed}`);' "$report" 2>/dev/null) || counts="0 1"
read -r passed failed <<<"$counts"
if ((rc != 0 && failed == 0)); then failed=1; fi
echo "ui: $passed passed, $failed failed"
if [[ -n ${PARVO_RESULTS:-} ]]; then echo "$passed $failed" >"$PARVO_RESULTS/ui"; fi
((rc == 0 && failed == 0))
