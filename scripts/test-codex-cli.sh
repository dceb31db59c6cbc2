#!/usr/bin/env bash
# Codex CLI itself on a profile written by apply_tool_profile, against a
# relay stub on 127.0.0.1. The CLI release (a launcher and the native binary
# in its platform package) is pinned with its integrity in tests/cli/codex-cli/
# and installed once into the build folder, without install scripts. Writes
# "PASSED FAILED" to $PARVO_RESULTS/codex-cli.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PARVO_BUILD_DIR:-$root/build}
results=${PARVO_RESULTS:-$build/results}
pin=$root/tests/cli/codex-cli
cache=$build/tools/codex-cli
version=$(sed -n 's|.*"@openai/codex": *"\([^"]*\)".*|\1|p' "$pin/package.json")
mkdir -p "$results"

finish() {  # finish PASSED FAILED
  echo "$1 $2" >"$results/codex-cli"
  echo "codex-cli: $1 passed, $2 failed"
  [[ $2 -eq 0 ]]
  exit
}
broken() {  # a step that cannot go on counts as one failure
  echo "codex-cli: $*" >&2
  finish 0 1
}

[[ -x $build/invoke ]] || broken "$build/invoke is needed (scripts/build.sh first)"
command -v npm >/dev/null || broken "npm is needed to install Codex CLI"

case "$(uname -m)" in
  x86_64) triple=x86_64-unknown-linux-musl platform=linux-x64 ;;
  aarch64) triple=aarch64-unknown-linux-musl platform=linux-arm64 ;;
  *) broken "no Codex CLI build for $(uname -m)" ;;
esac

# shellcheck source=pinned-cli.sh
source "$root/scripts/pinned-cli.sh"
cli=$cache/node_modules/@openai/codex/bin/codex.js
# The launcher finds the binary in the platform package, an optional
# dependency that npm picks by os and cpu; no install script is involved.
binary=$cache/node_modules/@openai/codex-$platform/vendor/$triple/bin/codex
pinned_install "@openai/codex@$version" "$pin" "$cache" "$binary" "$build/codex-cli-install.log" ||
  broken "installing @openai/codex@$version from the npm registry failed" \
    "(log: $build/codex-cli-install.log)"

tap=$(mktemp)
trap 'rm -f "$tap"' EXIT
PARVO_INVOKE=$build/invoke PARVO_CODEX_CLI=$cli \
  node --test --test-reporter=tap --test-timeout=900000 "$root/tests/cli/codex_cli.test.mjs" >"$tap" 2>&1
rc=$?
cat "$tap"
passed=$(awk '$1 == "#" && $2 == "pass" { n = $3 } END { print n + 0 }' "$tap")
failed=$(awk '$1 == "#" && ($2 == "fail" || $2 == "cancelled") { n += $3 } END { print n + 0 }' "$tap")
if ((rc != 0 && failed == 0)); then failed=1; fi
finish "$passed" "$failed"
