#!/usr/bin/env bash
# Runs the page's tests (components, then the built page in a browser); writes
# "PASSED FAILED" to $PARVO_RESULTS/ui.
set -uo pipefail
cd "$(dirname "$0")/../ui"
report=$(mktemp)
tap=$(mktemp)
trap 'rm -f "$report" "$tap"' EXIT
ok=1

npx vitest run --reporter=default --reporter=json --outputFile.json="$report" || ok=0
counts=$(node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  // A file that fails to load has no failed test of its own: count it once.
  const broken = r.testResults.filter((f) => f.status === "failed" &&
    !f.assertionResults.some((a) => a.status === "failed")).length;
  console.log(`${r.numPassedTests} ${r.numFailedTests + broken}`);' "$report" 2>/dev/null) || counts="0 1"
read -r passed failed <<<"$counts"

[[ -f dist/index.html ]] || npm run --silent build >/dev/null || ok=0
node --test --test-reporter=tap browser/ >"$tap" 2>&1 || ok=0
cat "$tap"
bpassed=$(awk '$1 == "#" && $2 == "pass" { n = $3 } END { print n + 0 }' "$tap")
bfailed=$(awk '$1 == "#" && ($2 == "fail" || $2 == "cancelled") { n += $3 } END { print n + 0 }' "$tap")
passed=$((passed + ${bpassed:-0}))
failed=$((failed + ${bfailed:-0}))

if ((ok == 0 && failed == 0)); then failed=1; fi
echo "ui: $passed passed, $failed failed"
if [[ -n ${PARVO_RESULTS:-} ]]; then echo "$passed $failed" >"$PARVO_RESULTS/ui"; fi
((ok == 1 && failed == 0))
