# Sourced by the checks of the real tools: installs a tool pinned by a
# package.json and package-lock.json (integrity included) into a folder of
# the build, without install scripts, and keeps it while its lock matches.
# pinned_install LABEL PIN_DIR CACHE_DIR CHECK_FILE LOG [NPM_CI_OPTION...]:
# returns non-zero, with the log's tail on standard error, when it fails.
pinned_install() {
  local label=$1 pin=$2 cache=$3 check=$4 log=$5
  shift 5
  if cmp -s "$pin/package-lock.json" "$cache/package-lock.json" && [[ -e $check ]]; then
    return 0
  fi
  echo "installing $label into $cache"
  rm -rf "$cache" "$cache.new"
  mkdir -p "$cache.new"
  cp "$pin/package.json" "$pin/package-lock.json" "$cache.new/"
  if ! (cd "$cache.new" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error "$@") >"$log" 2>&1; then
    tail -20 "$log" >&2
    rm -rf "$cache.new"
    return 1
  fi
  mv "$cache.new" "$cache"
  [[ -e $check ]]
}
