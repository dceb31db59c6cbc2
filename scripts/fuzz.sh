#!/usr/bin/env bash
# Builds the readers' libFuzzer targets with clang into build-fuzz/ and runs
# each for a while. Usage: fuzz.sh [SECONDS per reader, default 300 | build] [READER...]
# Seeds come from tests/fuzz/corpus/<reader>/; what a run learns goes to
# build-fuzz/corpus/<reader>/, and an input that fails is saved as
# build-fuzz/findings/<reader>-*: mend the fault, then keep the input under
# tests/fuzz/corpus/<reader>/ so that ./test replays it. ./test runs it on
# a few thousand inputs a reader: a target that no longer builds, or an
# input that fails, turns the run red. With $PARVO_RESULTS set, writes the readers that
# ran clean and those that did not to $PARVO_RESULTS/fuzz (scripts/counts.sh).
# PARVO_FUZZ_SEED fixes libFuzzer's seed (0, the default, picks one), and
# PARVO_FUZZ_RUNS runs that many inputs a reader (SECONDS then only bounds
# them), starting from the kept inputs alone and keeping nothing it learns:
# with both, every run of ./test goes as far as every other, however fast
# the machine and whatever ran before, instead of a slow run passing where a
# fast one finds something.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=counts.sh
source scripts/counts.sh
seconds=${1:-300}  # "build": build the targets only
shift || true
readers=("$@")
((${#readers[@]})) || readers=(toml json yaml env arguments)
build=build-fuzz
cxx=$(command -v clang++-19 || true)
[[ -n $cxx ]] || { echo "clang++-19 is missing: run scripts/install.sh" >&2; exit 1; }
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DPARVO_FUZZ=ON -DPARVO_TESTS=OFF -DPARVO_HOST=OFF >/dev/null
fi
targets=()
for r in "${readers[@]}"; do targets+=("fuzz_$r"); done
cmake --build "$build" -j"${PARVO_JOBS:-$(nproc)}" --target "${targets[@]}" >"$build/build.log" 2>&1 ||
  { grep -E 'error' -A5 "$build/build.log" | head -60; write_counts fuzz 0 1 0; exit 1; }
[[ $seconds != build ]] || exit 0
mkdir -p "$build/findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clean=0
unclean=0
for r in "${readers[@]}"; do
  learned=$build/corpus/$r
  limit=(-max_total_time="$seconds")
  if [[ -n ${PARVO_FUZZ_RUNS:-} ]]; then
    learned=$scratch/corpus-$r
    limit+=(-runs="$PARVO_FUZZ_RUNS")
    echo "== $r ($PARVO_FUZZ_RUNS inputs)"
  else
    echo "== $r (${seconds}s)"
  fi
  mkdir -p "$learned"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TMPDIR="$scratch" "$build/fuzz_$r" "${limit[@]}" -seed="${PARVO_FUZZ_SEED:-0}" \
    -max_len=65536 -timeout=10 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/findings/$r-" \
    "$learned" "tests/fuzz/corpus/$r" 2>"$build/fuzz-$r.log"; then
    clean=$((clean + 1))
  else
    unclean=$((unclean + 1))
    echo "FAIL $r: see $build/fuzz-$r.log"
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|finding:' "$build/fuzz-$r.log" |
    head -5
done
# This run's findings; earlier ones stay where they were for their mending.
find "$build/findings" -type f -newer "$scratch" -printf '%f\n' | head -20
write_counts fuzz "$clean" "$unclean" 0
echo "fuzz: $clean passed, $unclean failed, 0 skipped"
((unclean == 0))
