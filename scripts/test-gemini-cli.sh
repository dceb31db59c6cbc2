#!/usr/bin/env bash
# Gemini CLI itself on a profile written by apply_tool_profile, against a
# relay stub on 127.0.0.1. The CLI release is pinned with its integrity in
# tests/cli/gemini-cli/ and installed once into the build folder, without
# install scripts. Writes "PASSED FAILED" to $PARVO_RESULTS/gemini-cli.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=pinned-cli.sh
source "$root/scripts/pinned-cli.sh"
pinned_check gemini-cli "Gemini CLI"

cli=$cache/node_modules/@google/gemini-cli/bundle/gemini.js
pinned_install @google/gemini-cli "$cli" --omit=optional
run_pinned_tests "$root/tests/cli/gemini_cli.test.mjs" PARVO_GEMINI_CLI="$cli"
