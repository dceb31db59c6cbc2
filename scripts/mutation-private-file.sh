#!/usr/bin/env bash
# Shows that the privacy checks can fail: builds the tests with
# append_private_file leaving its file open to others and expects the suites
# to fail. Natively the file is left readable by everyone (0644); in the
# Windows tree (when it is there: scripts/test-windows.sh makes it) the file
# gets a null list, which lets everyone in, and the suite runs under Wine in
# a copy of the step's prefix. Not part of ./test; run it by hand.
# Usage: mutation-private-file.sh [NATIVE_BUILD_DIR [WINDOWS_BUILD_DIR]]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
windows=${2:-$root/build-windows}
kept=$(mktemp -d)
restore() {
  local f
  for f in files_posix.cpp files_win32.cpp; do
    [[ -f $kept/$f ]] && cp "$kept/$f" "$root/src/core/os/$f"
  done
  cmake --build "$build" --target parvo_core_tests parvo_lifecycle_tests >/dev/null 2>&1
  [[ ! -f $windows/build.ninja ]] || cmake --build "$windows" --target parvo_core_tests >/dev/null 2>&1
  [[ -z ${prefix:-} ]] || { WINEPREFIX=$prefix wineserver -k 2>/dev/null; rm -rf "$prefix"; }
  rm -rf "$kept"
}
trap restore EXIT

mutate() {  # mutate FILE SED_ARGS...: changes a source file, kept for restore
  local file=$root/src/core/os/$1; shift
  cp "$file" "$kept/$(basename "$file")"
  sed -i "$@" "$file"
  if cmp -s "$kept/$(basename "$file")" "$file"; then
    echo "mutation: $file no longer has the lines this script changes" >&2
    exit 2
  fi
}
failed_cases() { tr -d '\r' | grep -E '^\[  FAILED  \] [A-Za-z]' | sort -u; }

# Owner-only becomes the default rights, and the old file's rights are kept.
mutate files_posix.cpp -e 's/owner_only ? 0600 : 0666/owner_only ? 0644 : 0666/' \
  -e 's/if (owner_only \&\& ::fchmod(fd.get(), 0600) != 0)/if (false)/'
cmake --build "$build" --target parvo_core_tests parvo_lifecycle_tests >/dev/null ||
  { echo "mutation: the mutated tree does not build" >&2; exit 2; }
failures=0
for suite in core lifecycle; do
  out=$("$build/parvo_${suite}_tests" --gtest_filter='AppendPrivateFile.*:Repair*.*' 2>&1)
  failed_cases <<<"$out"
  grep -q '^\[  FAILED  \]' <<<"$out" && failures=$((failures + 1))
done
if ((failures)); then
  echo "mutation caught: the tests fail with the file left 0644"
else
  echo "mutation survived: no test fails with the file left 0644" >&2
  exit 1
fi

[[ -f $windows/build.ninja ]] || { echo "no Windows tree at $windows: its half is not run"; exit 0; }
[[ -f $windows/wine-pristine/system.reg ]] ||
  { echo "mutation: $windows has no Wine prefix: run scripts/test-windows.sh first" >&2; exit 2; }
# The rights that append_private_file sets on the file become a null list.
mutate files_win32.cpp -e 's/nullptr, nullptr, rights->dacl(), nullptr);/nullptr, nullptr, nullptr, nullptr);/'
cmake --build "$windows" --target parvo_core_tests >/dev/null ||
  { echo "mutation: the mutated Windows tree does not build" >&2; exit 2; }
prefix=$(mktemp -d "$windows/wine-mutation.XXXXXX")
cp -a "$windows/wine-pristine/." "$prefix/"
out=$(cd "$windows" && LANG=zh_CN.UTF-8 WINEPREFIX=$prefix WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=" wine parvo_core_tests.exe \
  --gtest_filter='AppendPrivateFile.*:Win32PrivateFile.*' </dev/null 2>&1)
failed_cases <<<"$out"
if tr -d '\r' <<<"$out" | grep -q '^\[  FAILED  \] Win32PrivateFile\.'; then
  echo "mutation caught under Wine: the tests fail with the file open to everyone"
else
  echo "mutation survived under Wine: no test fails with the file open to everyone" >&2
  exit 1
fi
