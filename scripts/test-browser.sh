#!/usr/bin/env bash
# Browser tests of the page: the relay client against a relay stub, and the
# built page under its own policy. Writes its counts to $PARVO_RESULTS/browser
# (scripts/counts.sh).
set -uo pipefail
cd "$(dirname "$0")/../ui"
# shellcheck source=counts.sh
source ../scripts/counts.sh
tap=$(mktemp)
skips=$(mktemp)
trap 'rm -f "$tap" "$skips"' EXIT
ok=1

# The page as the build step made it, unless a source changed since.
if [[ ! -f dist/index.html ]] ||
  [[ -n $(find . \( -path ./node_modules -o -path ./dist \) -prune -o -type f -newer dist/index.html -print -quit) ]]; then
  npm run --silent build >/dev/null 2>&1 || { echo "page build failed"; ok=0; }
fi
if ((ok)); then
  # Each file mostly waits on the engine (animations, timers): on two cores
  # node would run them one by one.
  cores=$(nproc)
  node --test --test-concurrency=$((cores > 2 ? cores - 1 : 2)) --test-reporter=tap e2e/ >"$tap" 2>&1 || ok=0
  cat "$tap"
fi
tap_counts "$tap" "$skips"
passed=$tap_passed failed=$tap_failed skipped=$tap_skipped
if ((ok == 0 && failed == 0)); then failed=1; fi
echo "browser: $passed passed, $failed failed, $skipped skipped"
write_counts browser "$passed" "$failed" "$skipped" "$skips"
((ok == 1 && failed == 0))
