#!/usr/bin/env bash
# Benchmark, not a test (./test does not run it): the one-key edit that every
# Claude Code apply makes to ~/.claude.json, on files of 2, 27 and 60 MB
# shaped like the ones Claude Code grows, against python3's json.load plus a
# compact json.dumps of the same file. Prints wall and processor time and
# peak memory; on a busy machine the processor time is the steadier figure.
# Usage: scripts/bench-large-json.sh [BUILD_DIR]   (Release, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
if [[ ! -x $build/invoke ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARVO_HOST=OFF >/dev/null
  cmake --build "$build" -j"${PARVO_JOBS:-3}" --target invoke >/dev/null
fi
invoke=$(realpath "$build/invoke")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A profile of about SIZE megabytes: many projects with their history.
make_profile() {  # SIZE FLAG(true|none) FILE
  python3 - "$1" "$2" "$3" <<'PY'
import json, sys
size, flag, path = int(sys.argv[1]) << 20, sys.argv[2], sys.argv[3]
doc = {"numStartups": 412, "userID": "0" * 64, "projects": {}}
entry = {"allowedTools": [], "history": [{"display": "fix the failing build in ci", "pastedContents": {}}] * 8,
         "mcpServers": {}, "lastCost": 0.125, "lastDuration": 93211, "exampleFiles": ["src/a.ts", "src/b.ts"]}
def build(n):
    doc["projects"] = {"/home/user/work/project-%d" % i: entry for i in range(n)}
    return json.dumps(doc, indent=2)
# Sized from a sample, then once more from the first try.
n = max(1, size * 100 // len(build(100)))
n = max(1, n * size // len(build(n)))
if flag == "true":
    doc["hasCompletedOnboarding"] = True
with open(path, "w") as f:
    f.write(build(n))
PY
}

measure() {  # LABEL COMMAND...: prints "LABEL  seconds  peak-MB"
  local label=$1
  shift
  /usr/bin/time -o "$work/time" -f '%e %U %S %M' "$@" >/dev/null 2>&1
  read -r seconds user system kb <"$work/time"
  printf '  %-34s %6.2f s (cpu %5.2f s)  %5d MB peak\n' "$label" "$seconds" \
    "$(echo "$user + $system" | bc)" "$((kb / 1024))"
}

payload='{"toolId":"claude","key":"sk-bench","model":"claude-sonnet-5"}'
for size in 2 27 60; do
  home="$work/home"
  rm -rf "$home"
  mkdir -p "$home"
  make_profile "$size" none "$work/profile.json"
  bytes=$(stat -c %s "$work/profile.json")
  printf '%s MB file (%s bytes):\n' "$size" "$bytes"
  # Python's start-up is left out of its time (it takes seconds on a busy
  # machine); Parvo's whole run, start-up included, is measured.
  measure "python3 json.load + json.dumps" python3 -c '
import json, sys, time
t = time.perf_counter()
json.dumps(json.load(open(sys.argv[1])), separators=(",", ":"))
open(sys.argv[2], "w").write("%.2f" % (time.perf_counter() - t))' "$work/profile.json" "$work/py"
  printf '  %-34s %6.2f s\n' "  of which load + dumps" "$(cat "$work/py")"
  cp "$work/profile.json" "$home/.claude.json"
  measure "parvo apply (flag added)" env HOME="$home" USERPROFILE="$home" "$invoke" \
    apply_tool_profile "$payload"
  grep -q '"hasCompletedOnboarding": true' "$home/.claude.json" || {
    echo "flag not written" >&2
    exit 1
  }
  before=$(stat -c '%i %Y %s' "$home/.claude.json")
  measure "parvo apply (flag already there)" env HOME="$home" USERPROFILE="$home" "$invoke" \
    apply_tool_profile "$payload"
  [[ $(stat -c '%i %Y %s' "$home/.claude.json") == "$before" ]] || {
    echo "a file that held the flag was rewritten" >&2
    exit 1
  }
done
