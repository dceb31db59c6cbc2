#!/usr/bin/env bash
# Claude Code itself on a profile written by apply_tool_profile, against a
# relay stub on 127.0.0.1. The CLI release is pinned with its integrity in
# tests/cli/claude-code/ and installed once into the build folder, without
# install scripts: the native binary is then the one in the platform package
# (linux x64, glibc), not bin/claude.exe, which only the install script
# replaces. Writes "PASSED FAILED" to $PARVO_RESULTS/claude-code.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=pinned-cli.sh
source "$root/scripts/pinned-cli.sh"
pinned_check claude-code "Claude Code"

cli=$cache/node_modules/@anthropic-ai/claude-code-linux-x64/claude
pinned_install @anthropic-ai/claude-code "$cli"
run_pinned_tests "$root/tests/cli/claude_code.test.mjs" PARVO_CLAUDE_CODE="$cli"
