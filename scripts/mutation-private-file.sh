#!/usr/bin/env bash
# Shows that the privacy checks can fail: builds the native tests with
# append_private_file leaving its file readable by everyone (0644) and
# expects the suites to fail. Not part of ./test; run it by hand.
# Usage: mutation-private-file.sh [NATIVE_BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
source_file=$root/src/core/os/files_posix.cpp
keep=$(mktemp)
cp "$source_file" "$keep"
restore() {
  cp "$keep" "$source_file" && rm -f "$keep"
  cmake --build "$build" --target parvo_core_tests parvo_lifecycle_tests >/dev/null 2>&1
}
trap restore EXIT

# Owner-only becomes the default rights, and the old file's rights are kept.
sed -i -e 's/owner_only ? 0600 : 0666/owner_only ? 0644 : 0666/' \
  -e 's/if (owner_only \&\& ::fchmod(fd.get(), 0600) != 0)/if (false)/' "$source_file"
if cmp -s "$keep" "$source_file"; then
  echo "mutation: $source_file no longer has the lines this script changes" >&2
  exit 2
fi
cmake --build "$build" --target parvo_core_tests parvo_lifecycle_tests >/dev/null ||
  { echo "mutation: the mutated tree does not build" >&2; exit 2; }
failures=0
for suite in core lifecycle; do
  out=$("$build/parvo_${suite}_tests" --gtest_filter='AppendPrivateFile.*:Repair*.*' 2>&1)
  grep -E '^\[  FAILED  \] [A-Za-z]' <<<"$out" | sort -u
  grep -q '^\[  FAILED  \]' <<<"$out" && failures=$((failures + 1))
done
if ((failures)); then
  echo "mutation caught: the tests fail with the file left 0644"
else
  echo "mutation survived: no test fails with the file left 0644" >&2
  exit 1
fi
