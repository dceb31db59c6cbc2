#!/usr/bin/env bash
# The windows build: cross-builds the backend, the window host (Parvo.exe),
# the driver, the fake program and the test suites with mingw-w64 into
# build-windows/, runs the suites under Wine, checks that invoke.exe under
# Wine answers a table of commands byte for byte as the native invoke does,
# then runs the window's checks (scripts/windows-window-checks.sh) and
# checks Parvo.exe's resources and the installer.
# Writes its counts to $PARVO_RESULTS/windows (scripts/counts.sh); exits
# non-zero on failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=counts.sh
source "$root/scripts/counts.sh"
build=$root/build-windows
native=${PARVO_NATIVE_BUILD:-$root/build}
results=${PARVO_RESULTS:-$build/results}
jobs=${PARVO_JOBS:-$(nproc)}
mkdir -p "$build" "$results"
passed=0
failed=0
skipped=0
skips=$build/skips
: >"$skips"
phase_start=$SECONDS
phase() {  # phase NAME: the wall time of the part that just ended
  echo "-- windows, $1: $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}

# PARVO_WINDOWS_BUILD_ONLY=1: build the tree and stop (./test builds it
# before the step runs beside other work).
step_name=windows
[[ ${PARVO_WINDOWS_BUILD_ONLY:-0} != 1 ]] || step_name=windows-build
finish() {
  PARVO_RESULTS=$results write_counts "$step_name" "$passed" "$failed" "$skipped" "$skips"
  echo "$step_name: $passed passed, $failed failed, $skipped skipped"
  [[ $failed -eq 0 ]]
  exit
}
broken() {  # a step that cannot go on counts as one failure
  echo "windows: $*" >&2
  failed=$((failed + 1))
  finish
}

# Libraries, the page (compiled into Parvo.exe), then the tree: a release
# build, since its Parvo.exe and installer are what users get.
scripts/windows-deps.sh "$build/deps" || broken "cross-building the libraries failed"
phase libraries
if [[ ! -f ui/dist/index.html ]]; then
  (cd ui && npm run --silent build) >"$build/page-build.log" 2>&1 ||
    { tail -20 "$build/page-build.log"; broken "building the page failed"; }
fi
# A tree configured otherwise (without the window host, or not for release)
# is set up anew.
if grep -qs '^PARVO_HOST:BOOL=OFF' "$build/CMakeCache.txt" ||
  ! grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" 2>/dev/null; then
  rm -f "$build/build.ninja"
fi
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARVO_HOST=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DPARVO_WINDOWS_DEPS="$build/deps/prefix" >"$build/configure.log" 2>&1 ||
    { tail -30 "$build/configure.log"; broken "configure failed"; }
fi
if ! cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1; then
  grep -E 'error|Error' -A5 "$build/build.log" | head -80
  broken "build failed"
fi

phase build
# The native driver, for the comparison below.
if [[ ! -x $native/invoke || ! -x $native/fake ]]; then
  if [[ ! -f $native/build.ninja ]]; then
    native=$build/native
    [[ -f $native/build.ninja ]] ||
      cmake -S . -B "$native" -G Ninja -DPARVO_HOST=OFF >"$build/native-configure.log" 2>&1 ||
      broken "configuring the native driver failed"
  fi
  cmake --build "$native" --target invoke fake -j"$jobs" >"$build/native-build.log" 2>&1 ||
    broken "building the native driver failed"
fi

[[ $step_name != windows-build ]] || exit 0

# Wine's code pages are 936 only under a Chinese locale.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null || broken "generating the zh_CN.UTF-8 locale failed"
fi
unset LC_ALL
export LANG=zh_CN.UTF-8
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The suites run in a fresh copy of a prefix made once (Wine 10's cmd set
# up in it), so that no run sees what an earlier one left; scripts/wine-run.sh
# runs a failed shard again in another fresh copy of it.
pristine=$build/wine-pristine
rm -rf "$build"/wine-again.* "$build"/runner-checks.*
if [[ ! -f $pristine/.ready ]]; then
  rm -rf "$pristine" && mkdir -p "$pristine"
  start=$(date +%s%N)
  (
    export WINEPREFIX=$pristine
    wine cmd /c exit </dev/null >/dev/null 2>&1
    # Wine 8's cmd runs both sides of "&&" and "||": the suites run the
    # scripts with Wine 10's, loaded as native in this prefix.
    scripts/wine-cmd.sh "$build/wine-cmd" "$WINEPREFIX/drive_c/windows/system32" ||
      { echo "putting Wine 10's cmd.exe into the prefix failed"; exit 1; }
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v cmd.exe /d native /f </dev/null >/dev/null 2>&1 ||
      { echo "setting cmd.exe to native failed"; exit 1; }
    # The registry is on disk once the server has gone.
    wineserver -w
  ) || broken "making the Wine prefix failed"
  touch "$pristine/.ready"
  echo "wine prefix created in $((($(date +%s%N) - start) / 1000000)) ms"
fi
export PARVO_WINE_PRISTINE=$pristine
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX" && cp -a "$pristine/." "$WINEPREFIX/" ||
  broken "copying the Wine prefix failed"
# The server must be up before ctest, or ctest waits on its open pipe.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null' EXIT

phase "Wine prefix"
# The suites, in shards (cmake/tests.cmake); the cases are counted from
# each shard's result file, and a shard that left none counts as one
# failure. Wine suites keep to four at a time, and to one a core below
# that: their time limits assume a machine that is not swamped by Wine
# start-ups.
# Beside them, the check that this step's verdicts come out as they should
# (scripts/windows-runner-checks.sh), in a prefix of its own.
rm -f "$build/runner-results"
scripts/windows-runner-checks.sh "$build" "$pristine" "$build/runner-results" \
  >"$build/runner-checks.log" 2>&1 &
runner_checks=$!
log=$build/ctest.log
rm -rf "$build/test-results" && mkdir -p "$build/test-results"
export PARVO_WINE_CRASH_LOG=$build/test-results/wine-crashes
: >"$PARVO_WINE_CRASH_LOG"
wine_jobs=$(($(nproc) < 4 ? $(nproc) : 4))
(cd "$build" && ctest -j"${PARVO_TEST_JOBS:-$wine_jobs}" --output-on-failure >"$log" 2>&1)
rc=$?
if ! shard_counts "$build/test-results" "$log" "$skips" "$rc"; then
  tail -40 "$log"
  broken "ctest gave no summary"
fi
skipped=$((skipped + shard_skipped))
passed=$((passed + shard_passed))
failed=$((failed + shard_failed))
reruns=$(grep -c '^run again' "$PARVO_WINE_CRASH_LOG")
echo "windows suites: $shard_summary, $reruns shards run again under Wine"
cat "$PARVO_WINE_CRASH_LOG"
# A case that passed on its second run keeps its first failure in view.
for first in "$build"/test-results/*.xml.first-run; do
  [[ -f $first ]] || continue
  echo "first run of $(basename "$first" .xml.first-run), which failed:"
  tr -d '\r' <"$first" | grep -B3 -A20 -E ': Failure$|^\[  FAILED  \] [^0-9]|^wine-run: ' | head -60
done
# Beside the counts, not among them: ./test reads every file of $results as
# "PASSED FAILED SKIPPED".
mkdir -p "$results/reruns"
cp "$PARVO_WINE_CRASH_LOG" "$results/reruns/windows"
grep -E 'tests passed|\(Failed\)|\(Timeout\)|\*\*\*' "$log" | tail -30
if [[ $rc -ne 0 ]]; then grep -B5 -A30 -E '\[  FAILED  \]|Failure|wine-run:' "$log" | head -150; fi

wait "$runner_checks"
cat "$build/runner-checks.log"
read -r p q <"$build/runner-results" 2>/dev/null
passed=$((passed + ${p:-0}))
failed=$((failed + ${q:-1}))

phase suites
# The installer's checks run in a prefix and with a Wine server of their
# own, without a display, and mostly wait on Wine: they run beside the
# comparison and the window's checks.
installer_log=$build/installer.log
rm -f "$build/installer-results"
scripts/windows-installer-checks.sh "$build" 3>"$build/installer-results" >"$installer_log" 2>&1 &
installer=$!
# invoke.exe under Wine against the native invoke: same bytes, same status.
# Each side gets its own empty profile, LOCALAPPDATA, APPDATA and TEMP. Wine
# sets those variables itself, so a batch file sets them before invoke.exe.
# PARVO_KEEP_SCRATCH names a folder that keeps both sides' answers.
if [[ -n ${PARVO_KEEP_SCRATCH:-} ]]; then
  scratch=$PARVO_KEEP_SCRATCH
else
  scratch=$(mktemp -d)
  trap 'wineserver -k 2>/dev/null; rm -rf "$scratch"' EXIT
fi
cases=(
  # name | payload ("-" for none)
  'no_such_command|{}'
  'is_tool_installed|{}'
  'is_tool_installed|{"toolId":5}'
  'is_tool_installed|{"toolId":"nope"}'
  'is_tool_healthy|{"toolId":"cursor"}'
  'uninstall_tool|{"toolId":"nope"}'
  'run_tool_repair_action|{"toolId":"nope"}'
  'install_environment|{"id":"nope"}'
  'open_tool_config_folder|{"toolId":"cursor"}'
  'run_app_update|{"version":"9.9.9","url":"http://example.com/x.exe","size":1}'
  'run_app_update|{"version":"9.9.9","url":"x","size":-1}'
  'close_deepseek_harness_web|{"closeExternal":"yes"}'
  'apply_tool_profile|{"toolId":"claude","key":"k"}'
  'tool_env_conflicts|{"toolId":"claude"}'
  'get_claude_roles|-'
  'get_harness_web_status|-'
  'launch_tool|{"toolId":"不存在的工具"}'
  'is_tool_installed|--bytes'
)
# Each case waits mostly on Wine's start-up: four run side by side, each in
# its own folders, and are judged in order afterwards.
compare_case() {  # compare_case INDEX ROW: writes INDEX/verdict
  local i=$1 row=$2 name payload args home native_rc wine_rc w
  name=${row%%|*}
  payload=${row#*|}
  args=("$name")
  if [[ $payload == --bytes ]]; then
    args+=(--bytes "raw")
  elif [[ $payload != - ]]; then
    args+=("$payload")
  fi
  home=$scratch/$i
  mkdir -p "$home/n/home" "$home/n/local" "$home/n/roaming" "$home/n/temp" \
    "$home/w/home" "$home/w/local" "$home/w/roaming" "$home/w/temp"

  (cd "$home/n" && env USERPROFILE="$home/n/home" HOME="$home/n/home" \
    LOCALAPPDATA="$home/n/local" APPDATA="$home/n/roaming" TEMP="$home/n/temp" \
    TMP="$home/n/temp" TMPDIR="$home/n/temp" \
    "$native/invoke" "${args[@]}" >"$home/native.out" 2>"$home/native.err")
  native_rc=$?

  w="Z:${home//\//\\}\\w"
  printf '@echo off\r\nset "USERPROFILE=%s\\home"\r\nset "LOCALAPPDATA=%s\\local"\r\nset "APPDATA=%s\\roaming"\r\nset "TEMP=%s\\temp"\r\nset "TMP=%s\\temp"\r\n"%s" %%*\r\nexit /b %%errorlevel%%\r\n' \
    "$w" "$w" "$w" "$w" "$w" "Z:${build//\//\\}\\invoke.exe" >"$home/run.bat"
  # A Wine side that differs runs once more in fresh folders: Wine now and
  # then crashes its own processes (scripts/wine-run.sh). The first answer
  # is kept in the note.
  local attempt first=""
  for attempt in 1 2; do
    rm -rf "$home/w/home" "$home/w/local" "$home/w/roaming" "$home/w/temp"
    mkdir -p "$home/w/home" "$home/w/local" "$home/w/roaming" "$home/w/temp"
    (cd "$home/w" && wine cmd /c "Z:${home//\//\\}\\run.bat" "${args[@]}" \
      >"$home/wine.out" 2>"$home/wine.err" </dev/null)
    wine_rc=$?
    cmp -s "$home/native.out" "$home/wine.out" && [[ $native_rc -eq $wine_rc ]] && break
    first="($wine_rc): $(head -c 200 "$home/wine.out") $(head -c 200 "$home/wine.err")"
  done

  if cmp -s "$home/native.out" "$home/wine.out" && [[ $native_rc -eq $wine_rc ]]; then
    echo ok >"$home/verdict"
    [[ -z $first ]] || echo "invoke comparison ${args[*]}: matched on a second run; the first $first" >"$home/second-run"
  else
    {
      echo "invoke differs: ${args[*]}"
      echo "  native ($native_rc): $(head -c 400 "$home/native.out")"
      echo "  wine   ($wine_rc): $(head -c 400 "$home/wine.out") $(head -c 200 "$home/wine.err")"
    } >"$home/verdict"
  fi
}
# In a shell of their own, so that waiting on them leaves the installer's
# checks running.
(
  i=0
  for row in "${cases[@]}"; do
    i=$((i + 1))
    while (($(jobs -rp | wc -l) >= 4)); do wait -n; done
    compare_case "$i" "$row" &
  done
  wait
)
for ((i = 1; i <= ${#cases[@]}; i++)); do
  if [[ $(cat "$scratch/$i/verdict" 2>/dev/null) == ok ]]; then
    passed=$((passed + 1))
    if [[ -f $scratch/$i/second-run ]]; then
      cat "$scratch/$i/second-run"
      cat "$scratch/$i/second-run" >>"$results/reruns/windows"
    fi
  else
    failed=$((failed + 1))
    cat "$scratch/$i/verdict" 2>/dev/null || echo "invoke comparison $i left no verdict"
  fi
done

# The window, on a display of its own. Its counts are part of this step's,
# so they are kept out of $results.
rm -f "$build/window-results"
phase "invoke comparison"
scripts/windows-window-checks.sh "$build" "$native" "$build/window-results"
read -r window_passed window_failed <"$build/window-results" 2>/dev/null ||
  { window_passed=0; window_failed=1; }
passed=$((passed + window_passed))
failed=$((failed + window_failed))

# Parvo.exe's resources and the installer.
phase window
wait "$installer"
cat "$installer_log"
read -r p q <"$build/installer-results" 2>/dev/null
# As with the suites: a few failed checks run again, all of them, in a new
# copy of the prefix; only that run counts, and the first is named.
if [[ -n ${q:-} ]] && ((q >= 1 && q <= 3)); then
  echo "== the installer's checks, run again under Wine"
  first=$(grep '^FAIL' "$installer_log")
  scripts/windows-installer-checks.sh "$build" 3>"$build/installer-results" >"$installer_log" 2>&1
  cat "$installer_log"
  read -r p q <"$build/installer-results" 2>/dev/null
  if [[ ${q:-1} -eq 0 ]]; then
    sed 's/^FAIL /installer check failed once and passed on a second run: /' <<<"$first" >>"$results/reruns/windows"
  fi
fi
passed=$((passed + ${p:-0}))
failed=$((failed + ${q:-1}))
phase "installer (the rest of it)"

finish
