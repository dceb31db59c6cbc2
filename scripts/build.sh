#!/usr/bin/env bash
# Builds the page, then the native program and tests (Debug unless the cmake
# options say otherwise). Usage: build.sh [DIR [cmake options]]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
if [[ -f ui/index.html && ${PARVO_SKIP_PAGE:-0} != 1 ]]; then
  mkdir -p "$dir"
  if ! (cd ui && npm run --silent build) >"$dir/page-build.log" 2>&1; then
    tail -40 "$dir/page-build.log"
    exit 1
  fi
fi
if [[ ! -f $dir/build.ninja ]]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
fi
if ! cmake --build "$dir" -j"${PARVO_JOBS:-$(nproc)}" >"$dir/build.log" 2>&1; then
  grep -E 'error|Error' -A5 "$dir/build.log" | head -80
  exit 1
fi
