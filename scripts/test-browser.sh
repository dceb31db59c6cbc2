#!/usr/bin/env bash
# Browser tests of the page: the relay client against a relay stub, and the
# built page under its own policy. Writes "PASSED FAILED" to $PARVO_RESULTS/browser.
set -uo pipefail
cd "$(dirname "$0")/../ui"
tap=$(mktemp)
trap 'rm -f "$tap"' EXIT
ok=1

npm run --silent build >/dev/null 2>&1 || { echo "page build failed"; ok=0; }
if ((ok)); then
  node --test --test-reporter=tap e2e/ >"$tap" 2>&1 || ok=0
  cat "$tap"
fi
passed=$(awk '$1 == "#" && $2 == "pass" { n = $3 } END { print n + 0 }' "$tap")
failed=$(awk '$1 == "#" && ($2 == "fail" || $2 == "cancelled") { n += $3 } END { print n + 0 }' "$tap")
if ((ok == 0 && failed == 0)); then failed=1; fi
echo "browser: $passed passed, $failed failed"
if [[ -n ${PARVO_RESULTS:-} ]]; then echo "$passed $failed" >"$PARVO_RESULTS/browser"; fi
((ok == 1 && failed == 0))
