#!/usr/bin/env bash
# Gemini CLI itself on a profile written by apply_tool_profile, against a
# relay stub on 127.0.0.1. The CLI release is pinned with its integrity in
# tests/cli/gemini-cli/ and installed once into the build folder, without
# install scripts. Writes "PASSED FAILED" to $PARVO_RESULTS/gemini-cli.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PARVO_BUILD_DIR:-$root/build}
results=${PARVO_RESULTS:-$build/results}
pin=$root/tests/cli/gemini-cli
cache=$build/tools/gemini-cli
version=$(sed -n 's|.*"@google/gemini-cli": *"\([^"]*\)".*|\1|p' "$pin/package.json")
mkdir -p "$results"

finish() {  # finish PASSED FAILED
  echo "$1 $2" >"$results/gemini-cli"
  echo "gemini-cli: $1 passed, $2 failed"
  [[ $2 -eq 0 ]]
  exit
}
broken() {  # a step that cannot go on counts as one failure
  echo "gemini-cli: $*" >&2
  finish 0 1
}

[[ -x $build/invoke ]] || broken "$build/invoke is needed (scripts/build.sh first)"
command -v npm >/dev/null || broken "npm is needed to install Gemini CLI"

# shellcheck source=pinned-cli.sh
source "$root/scripts/pinned-cli.sh"
cli=$cache/node_modules/@google/gemini-cli/bundle/gemini.js
pinned_install "@google/gemini-cli@$version" "$pin" "$cache" "$cli" "$build/gemini-cli-install.log" \
  --omit=optional ||
  broken "installing @google/gemini-cli@$version from the npm registry failed" \
    "(log: $build/gemini-cli-install.log)"

tap=$(mktemp)
trap 'rm -f "$tap"' EXIT
PARVO_INVOKE=$build/invoke PARVO_GEMINI_CLI=$cli \
  node --test --test-reporter=tap --test-timeout=900000 "$root/tests/cli/gemini_cli.test.mjs" >"$tap" 2>&1
rc=$?
cat "$tap"
passed=$(awk '$1 == "#" && $2 == "pass" { n = $3 } END { print n + 0 }' "$tap")
failed=$(awk '$1 == "#" && ($2 == "fail" || $2 == "cancelled") { n += $3 } END { print n + 0 }' "$tap")
if ((rc != 0 && failed == 0)); then failed=1; fi
finish "$passed" "$failed"
