#!/usr/bin/env bash
# Records the page's side of its contract with the backend into
# ui/src/test/contract/: backendAnswers.json, what the command driver answers
# for an empty profile (written by the backend's contract test), and
# pageCalls.json, one call of each form (command, keys, JSON types) that the
# page's tests send, which that test replays through the command table.
# Usage: record-page-contract.sh [NATIVE_BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
contract=$root/ui/src/test/contract
calls=$(mktemp)
trap 'rm -f "$calls"' EXIT

cmake --build "$build" --target parvo_core_tests invoke >/dev/null
# A rewriting run fails by design; the run after it judges what was written.
PARVO_UPDATE_EXPECTED=1 "$build/parvo_core_tests" \
  --gtest_filter='PageContract.StandInAnswers*' >/dev/null || true
"$build/parvo_core_tests" --gtest_filter='PageContract.StandInAnswers*' >/dev/null

(cd "$root/ui" && PARVO_RECORD_PAGE_CALLS=$calls npx vitest run >/dev/null)
node -e '
  const fs = require("fs");
  const seen = new Map();
  for (const line of fs.readFileSync(process.argv[1], "utf8").split("\n")) {
    if (!line) continue;
    const { form, cmd, args } = JSON.parse(line);
    if (!seen.has(form)) seen.set(form, { cmd, args });
  }
  const sorted = [...seen.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([, c]) => c);
  fs.writeFileSync(process.argv[2], JSON.stringify(sorted, null, 2) + "\n");
' "$calls" "$contract/pageCalls.json"
echo "recorded $(node -e 'console.log(require(process.argv[1]).length)' "$contract/pageCalls.json") call forms"
