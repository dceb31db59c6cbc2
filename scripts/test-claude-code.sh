#!/usr/bin/env bash
# Claude Code itself on a profile written by apply_tool_profile, against a
# relay stub on 127.0.0.1. The CLI release is pinned with its integrity in
# tests/cli/claude-code/ and installed once into the build folder, without
# install scripts: the native binary is then the one in the platform package
# (linux x64, glibc), not bin/claude.exe, which only the install script
# replaces. Writes "PASSED FAILED" to $PARVO_RESULTS/claude-code.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PARVO_BUILD_DIR:-$root/build}
results=${PARVO_RESULTS:-$build/results}
pin=$root/tests/cli/claude-code
cache=$build/tools/claude-code
version=$(sed -n 's|.*"@anthropic-ai/claude-code": *"\([^"]*\)".*|\1|p' "$pin/package.json")
mkdir -p "$results"

finish() {  # finish PASSED FAILED
  echo "$1 $2" >"$results/claude-code"
  echo "claude-code: $1 passed, $2 failed"
  [[ $2 -eq 0 ]]
  exit
}
broken() {  # a step that cannot go on counts as one failure
  echo "claude-code: $*" >&2
  finish 0 1
}

[[ -x $build/invoke ]] || broken "$build/invoke is needed (scripts/build.sh first)"
command -v npm >/dev/null || broken "npm is needed to install Claude Code"

# shellcheck source=pinned-cli.sh
source "$root/scripts/pinned-cli.sh"
cli=$cache/node_modules/@anthropic-ai/claude-code-linux-x64/claude
pinned_install "@anthropic-ai/claude-code@$version" "$pin" "$cache" "$cli" "$build/claude-code-install.log" ||
  broken "installing @anthropic-ai/claude-code@$version (with its linux-x64 binary) from the npm registry failed" \
    "(log: $build/claude-code-install.log)"

tap=$(mktemp)
trap 'rm -f "$tap"' EXIT
PARVO_INVOKE=$build/invoke PARVO_CLAUDE_CODE=$cli \
  node --test --test-reporter=tap --test-timeout=900000 "$root/tests/cli/claude_code.test.mjs" >"$tap" 2>&1
rc=$?
cat "$tap"
passed=$(awk '$1 == "#" && $2 == "pass" { n = $3 } END { print n + 0 }' "$tap")
failed=$(awk '$1 == "#" && ($2 == "fail" || $2 == "cancelled") { n += $3 } END { print n + 0 }' "$tap")
if ((rc != 0 && failed == 0)); then failed=1; fi
finish "$passed" "$failed"
