#!/usr/bin/env bash
# Benchmark, not a test (./test does not run it): one-key Codex edits of
# config.toml at 2 KB, 200 KB and 2 MB, Parvo against the npm build of
# toml_edit, medians of interleaved pairs; the version scan's tail over its
# slowest probe; then the large-JSON figures when
# scripts/bench-large-json.sh is there.
# Usage: bench-edits.sh [BUILD_DIR, default build-release]
# BENCH_CPUS=2,3 runs both sides on those cores (taskset); the package is
# installed into BUILD_DIR/bench-node on first use and never committed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
package=@rainbowatcher/toml-edit-js@0.6.5

if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARVO_HOST=OFF >/dev/null
fi
cmake --build "$build" -j"${PARVO_JOBS:-$(nproc)}" --target bench_edits bench_version_scan \
  >"$build/bench-build.log" 2>&1 ||
  { grep -E 'error' -A5 "$build/bench-build.log" | head -60; exit 1; }

modules=$build/bench-node
module_dir=$modules/node_modules/@rainbowatcher/toml-edit-js
if [[ ! -f $module_dir/shims.js ]]; then
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-save --no-audit --no-fund --loglevel=error "$package" >/dev/null
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pin=()
if [[ -n ${BENCH_CPUS:-} ]] && command -v taskset >/dev/null; then pin=(taskset -c "$BENCH_CPUS"); fi
echo "TOML edits (config.toml, Codex writer; $(nproc) cores, ${BENCH_CPUS:-any core})"
"${pin[@]}" node tests/tools/bench_edits.mjs "$build/bench_edits" "$module_dir" "$scratch"

# Twelve fake tools answering after 100, 140, ... 540 ms: the scan should take
# about the slowest probe alone; the difference is its tail.
echo
echo "Version scan (get_tool_versions, 12 fake tools probed side by side):"
"$build/bench_version_scan" 7 | node -e '
  const r = JSON.parse(require("fs").readFileSync(0, "utf8"));
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(`  slowest probe alone ${ms(r.slowest_alone_ms)} (its tool sleeps ${r.slowest_delay_ms} ms); ` +
    `scan of ${r.probes} ${ms(r.scan_ms)}; tail ${ms(r.tail_ms)} (medians of 7 rounds)`);'

if [[ -x scripts/bench-large-json.sh ]]; then
  echo
  scripts/bench-large-json.sh "$build"
fi
