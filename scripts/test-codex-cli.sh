#!/usr/bin/env bash
# Codex CLI itself on a profile written by apply_tool_profile, against a
# relay stub on 127.0.0.1. The CLI release (a launcher and the native binary
# in its platform package) is pinned with its integrity in tests/cli/codex-cli/
# and installed once into the build folder, without install scripts. Writes
# "PASSED FAILED" to $PARVO_RESULTS/codex-cli.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=pinned-cli.sh
source "$root/scripts/pinned-cli.sh"
pinned_check codex-cli "Codex CLI"

case "$(uname -m)" in
  x86_64) triple=x86_64-unknown-linux-musl platform=linux-x64 ;;
  aarch64) triple=aarch64-unknown-linux-musl platform=linux-arm64 ;;
  *) broken "no Codex CLI build for $(uname -m)" ;;
esac
cli=$cache/node_modules/@openai/codex/bin/codex.js
# The launcher finds the binary in the platform package, an optional
# dependency that npm picks by os and cpu; no install script is involved.
pinned_install @openai/codex "$cache/node_modules/@openai/codex-$platform/vendor/$triple/bin/codex"
run_pinned_tests "$root/tests/cli/codex_cli.test.mjs" PARVO_CODEX_CLI="$cli"
