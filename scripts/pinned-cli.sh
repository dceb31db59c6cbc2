# Sourced by the checks of the real tools (scripts/test-<name>.sh), after
# they set `root` to the repository: the check's frame, the pinned install
# and the run of its node tests.

# pinned_check NAME LABEL: sets `build`, `results` and `pin`/`cache` (the
# pinned package in tests/cli/NAME/, its install in the build folder), and
# needs the driver and npm.
pinned_check() {
  check_name=$1
  build=${PARVO_BUILD_DIR:-$root/build}
  results=${PARVO_RESULTS:-$build/results}
  pin=$root/tests/cli/$check_name
  cache=$build/tools/$check_name
  mkdir -p "$results"
  [[ -x $build/invoke ]] || broken "$build/invoke is needed (scripts/build.sh first)"
  command -v npm >/dev/null || broken "npm is needed to install $2"
}

# shellcheck source=counts.sh
source "$root/scripts/counts.sh"

finish() {  # finish PASSED FAILED [SKIPPED SKIP_LINES]: the counts (scripts/counts.sh)
  PARVO_RESULTS=$results write_counts "$check_name" "$1" "$2" "${3:-0}" "${4:-}"
  echo "$check_name: $1 passed, $2 failed, ${3:-0} skipped"
  [[ -z ${4:-} ]] || rm -f "$4"
  [[ $2 -eq 0 ]]
  exit
}
broken() {  # a step that cannot go on counts as one failure
  echo "$check_name: $*" >&2
  finish 0 1
}

# pinned_install PACKAGE CHECK_FILE [NPM_CI_OPTION...]: installs the pinned
# package.json and package-lock.json (integrity included) into $cache,
# without install scripts, and keeps it while its lock matches; stops the
# check when that fails or CHECK_FILE is not there after it.
pinned_install() {
  local package=$1 check=$2 log=$build/$check_name-install.log version
  shift 2
  version=$(sed -n 's|.*"'"$package"'": *"\([^"]*\)".*|\1|p' "$pin/package.json")
  if cmp -s "$pin/package-lock.json" "$cache/package-lock.json" && [[ -e $check ]]; then
    return 0
  fi
  echo "installing $package@$version into $cache"
  rm -rf "$cache" "$cache.new"
  mkdir -p "$cache.new"
  cp "$pin/package.json" "$pin/package-lock.json" "$cache.new/"
  if ! (cd "$cache.new" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error "$@") >"$log" 2>&1; then
    tail -20 "$log" >&2
    rm -rf "$cache.new"
    broken "installing $package@$version from the npm registry failed (log: $log)"
  fi
  mv "$cache.new" "$cache"
  [[ -e $check ]] || broken "the installed $package has no $check"
}

# run_pinned_tests TEST_FILE [VAR=VALUE...]: the node tests with the driver
# and the variables given; finishes the check with their counts.
run_pinned_tests() {
  local file=$1 tap skips rc passed failed
  shift
  tap=$(mktemp)
  skips=$(mktemp)
  env PARVO_INVOKE="$build/invoke" "$@" \
    node --test --test-reporter=tap --test-timeout=900000 "$file" >"$tap" 2>&1
  rc=$?
  cat "$tap"
  tap_counts "$tap" "$skips"
  passed=$tap_passed failed=$tap_failed
  rm -f "$tap"
  if ((rc != 0 && failed == 0)); then failed=1; fi
  finish "$passed" "$failed" "$tap_skipped" "$skips"
}
