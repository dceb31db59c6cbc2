#!/usr/bin/env bash
# Benchmark, not a test (./test does not run it): the one-key edit that every
# Claude Code apply makes to ~/.claude.json, on files of 2, 27 and 60 MB
# shaped like the ones Claude Code grows, against python3's json.load plus a
# compact json.dumps of the same file.
# Python's side is timed inside the interpreter, load + dumps alone; Parvo's
# side is its whole apply through `invoke`, start-up included. Each run is
# one interleaved round of every measure, so that a busy machine weighs on
# both sides alike; medians of the runs are printed, with each side's peak
# memory against the file's size. Parvo's apply is measured on a file written
# just now (too recent for its identity to vouch for its bytes, so the
# replace compares them) and on one last written a minute ago, as a profile
# mostly is; once more when the file already holds the flag; and on a file
# of a few bytes, for what every apply costs whatever the size. The edit
# alone is also timed inside a running process, as the window makes it.
# Usage: scripts/bench-large-json.sh [BUILD_DIR]   (Release, built if missing)
# BENCH_CPUS=5 runs both sides on that core (taskset); BENCH_RUNS=5 rounds;
# BENCH_SIZES="2 27 60" in megabytes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
runs=${BENCH_RUNS:-5}
sizes=${BENCH_SIZES:-2 27 60}
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARVO_HOST=OFF >/dev/null
fi
cmake --build "$build" -j"${PARVO_JOBS:-3}" --target invoke bench_edits >/dev/null
invoke=$(realpath "$build/invoke")
bench=$(realpath "$build/bench_edits")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
if [[ -n ${BENCH_CPUS:-} ]] && command -v taskset >/dev/null; then pin=(taskset -c "$BENCH_CPUS"); fi

# A profile of about SIZE megabytes: many projects with their history.
make_profile() {  # SIZE FILE
  python3 - "$1" "$2" <<'PY'
import json, sys
size, path = int(sys.argv[1]) << 20, sys.argv[2]
doc = {"numStartups": 412, "userID": "0" * 64, "projects": {}}
entry = {"allowedTools": [], "history": [{"display": "fix the failing build in ci", "pastedContents": {}}] * 8,
         "mcpServers": {}, "lastCost": 0.125, "lastDuration": 93211, "exampleFiles": ["src/a.ts", "src/b.ts"]}
def build(n):
    doc["projects"] = {"/home/user/work/project-%d" % i: entry for i in range(n)}
    return json.dumps(doc, indent=2)
# Sized from a sample, then once more from the first try.
n = max(1, size * 100 // len(build(100)))
n = max(1, n * size // len(build(n)))
with open(path, "w") as f:
    f.write(build(n))
PY
}

# Appends "SECONDS PEAK_KB CPU_SECONDS" of one run of COMMAND to FILE; the
# seconds are the wall time around it, waits for the disk included.
measure() {  # FILE COMMAND...
  local file=$1 start end kb user system
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -o "$work/time" -f '%M %U %S' "${pin[@]}" "$@" >/dev/null 2>"$work/err" || {
    cat "$work/err" >&2
    exit 1
  }
  end=$EPOCHREALTIME
  read -r kb user system <<<"$(tail -1 "$work/time")"
  echo "$(echo "$end - $start" | bc) $kb $(echo "$user + $system" | bc)" >>"$file"
}

median() {  # FILE COLUMN
  sort -g -k"$2" "$1" | awk -v c="$2" '{v[NR] = $c} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

payload='{"toolId":"claude","key":"sk-bench","model":"claude-sonnet-5"}'
home="$work/home"
apply=(env HOME="$home" USERPROFILE="$home" "$invoke" apply_tool_profile "$payload")

echo "One-key edit of ~/.claude.json: medians of $runs interleaved runs (${BENCH_CPUS:-any core})"
for size in $sizes; do
  profile="$work/profile.json"
  make_profile "$size" "$profile"
  bytes=$(stat -c %s "$profile")
  rm -f "$work"/*.times
  # Once beforehand, so that every measured apply finds settings.json as it
  # leaves it and writes ~/.claude.json alone.
  rm -rf "$home"
  mkdir -p "$home"
  "${apply[@]}" >/dev/null
  for ((run = 0; run < runs; run++)); do
    # Python: the whole run's peak memory, the time of load + dumps alone.
    /usr/bin/time -o "$work/time" -f '%M' "${pin[@]}" python3 -c '
import json, sys, time
t = time.perf_counter()
json.dumps(json.load(open(sys.argv[1])), separators=(",", ":"))
print("%.4f" % (time.perf_counter() - t))' "$profile" >"$work/py"
    echo "$(cat "$work/py") $(tail -1 "$work/time")" >>"$work/python.times"

    cp "$profile" "$home/.claude.json"
    measure "$work/fresh.times" "${apply[@]}"
    grep -q '"hasCompletedOnboarding": true' "$home/.claude.json" || {
      echo "flag not written" >&2
      exit 1
    }
    cp "$profile" "$home/.claude.json"
    touch -d '1 minute ago' "$home/.claude.json"
    measure "$work/settled.times" "${apply[@]}"
    before=$(stat -c '%i %Y %s' "$home/.claude.json")
    sum=$(sha256sum <"$home/.claude.json")
    measure "$work/held.times" "${apply[@]}"
    [[ $(stat -c '%i %Y %s' "$home/.claude.json") == "$before" &&
      $(sha256sum <"$home/.claude.json") == "$sum" ]] || {
      echo "a file that held the flag was rewritten" >&2
      exit 1
    }
    # The edit alone, in a process already running (file a minute old).
    cp "$profile" "$work/edit.json"
    touch -d '1 minute ago' "$work/edit.json"
    took=$(echo "json $work/edit.json" | "${pin[@]}" "$bench")
    [[ $took =~ ^[0-9]+$ ]] || { echo "$took" >&2; exit 1; }
    echo "$(echo "$took / 1000000000" | bc -l) 0 0" >>"$work/inside.times"
    # What every apply costs whatever the file's size: start-up, the other
    # files, one small write.
    echo '{"numStartups": 1}' >"$home/.claude.json"
    touch -d '1 minute ago' "$home/.claude.json"
    measure "$work/small.times" "${apply[@]}"
  done
  python=$(median "$work/python.times" 1)
  printf '%s MB file (%s bytes):\n' "$size" "$bytes"
  row() {  # LABEL TIMES
    local seconds kb cpu
    seconds=$(median "$2" 1)
    kb=$(median "$2" 2)
    cpu=$(median "$2" 3)
    printf '  %-40s %7.3f s  %5.2fx python  (cpu %6.3f s)  peak %4d MB = %.2fx the file\n' "$1" \
      "$seconds" "$(echo "$seconds / $python" | bc -l)" "$cpu" "$((${kb%.*} / 1024))" \
      "$(echo "${kb%.*} * 1024 / $bytes" | bc -l)"
  }
  printf '  %-40s %7.3f s  (whole run: peak %d MB)\n' "python3 json.load + compact json.dumps" \
    "$python" "$(($(median "$work/python.times" 2 | cut -d. -f1) / 1024))"
  row "parvo apply, flag added (file just made)" "$work/fresh.times"
  row "parvo apply, flag added (a minute old)" "$work/settled.times"
  row "parvo apply, flag already there" "$work/held.times"
  row "parvo apply to a file of 19 bytes" "$work/small.times"
  printf '  %-40s %7.3f s  %5.2fx python\n' "the edit alone, in a running process" \
    "$(median "$work/inside.times" 1)" "$(echo "$(median "$work/inside.times" 1) / $python" | bc -l)"
done
