#!/usr/bin/env bash
# The real window under Xvfb and openbox, with a fixture profile: title, size,
# centring, minimum size, no frame, a command from the page reaching the
# backend, a screenshot, closing; and a start without a display.
# Writes "PASSED FAILED" to $PARVO_RESULTS/smoke.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${PARVO_BUILD_DIR:-$root/build}
results=${PARVO_RESULTS:-$build/results}
artifacts=$build/artifacts
mkdir -p "$results" "$artifacts"
passed=0
failed=0

ok() { echo "ok   $1"; passed=$((passed + 1)); }
bad() { echo "FAIL $1${2:+: $2}"; failed=$((failed + 1)); }
finish() {
  echo "$passed $failed" >"$results/smoke"
  echo "smoke: $passed passed, $failed failed"
  [[ $failed -eq 0 ]]
  exit
}

# Polls a command every 0.1 s until it succeeds or `limit` seconds pass.
wait_for() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

if [[ ! -x $build/parvo || ! -x $build/fake ]]; then
  bad "build" "$build/parvo and $build/fake are needed"
  finish
fi

work=$(mktemp -d /tmp/parvo-smoke.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# The fixture profile and a PATH of fakes.
mkdir -p "$work"/{home,local,roaming,temp,bin}
cp "$build/fake" "$work/bin/cmd"
cp "$build/fake" "$work/bin/claude"
printf '{"stdout": "2.1.0 (Claude Code)\\n"}' >"$work/bin/cmd.fake"
printf '{"stdout": "2.1.0 (Claude Code)\\n"}' >"$work/bin/claude.fake"
profile=(env -i
  HOME="$work/home" USERPROFILE="$work/home" LOCALAPPDATA="$work/local" APPDATA="$work/roaming"
  TEMP="$work/temp" TMP="$work/temp" TMPDIR="$work/temp" PATH="$work/bin:/usr/bin:/bin"
  LANG=C.UTF-8)

# Without a display: a report, a failure exit code, no window.
"${profile[@]}" "$build/parvo" >"$work/nodisplay.out" 2>"$work/nodisplay.err" </dev/null
rc=$?
if [[ $rc -ne 0 ]] && grep -q '^Failed to setup app: ' "$work/nodisplay.err"; then
  ok "no display: exit $rc with \"Failed to setup app: \""
else
  bad "no display" "exit $rc, stderr: $(head -c 300 "$work/nodisplay.err")"
fi

# A display of our own, with a window manager.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
if ! wait_for 20 test -s "$work/display"; then
  bad "Xvfb" "did not start"
  finish
fi
export DISPLAY=:$(head -1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || bad "openbox" "did not start"

"${profile[@]}" DISPLAY="$DISPLAY" "$build/parvo" >"$work/parvo.out" 2>"$work/parvo.err" &
parvo=$!
pids+=($parvo)

wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Parvo$' 2>/dev/null | head -1)
if [[ -z $wid ]]; then
  bad "window titled Parvo" "none within 30 s; stderr: $(head -c 300 "$work/parvo.err")"
  finish
fi
ok "window titled Parvo"

geometry() {  # sets x y w h of the window
  local info
  info=$(xwininfo -id "$wid")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/Width:/ {print $2}' <<<"$info")
  h=$(awk '/Height:/ {print $2}' <<<"$info")
}
screen=$(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
read -r sw sh <<<"$screen"

geometry
if [[ $w -eq 1160 && $h -eq 680 ]]; then ok "size 1160 x 680"; else bad "size" "${w} x ${h}"; fi
cx=$(((sw - 1160) / 2))
cy=$(((sh - 680) / 2))
if ((x >= cx - 1 && x <= cx + 1 && y >= cy - 1 && y <= cy + 1)); then
  ok "centred at $x,$y"
else
  bad "centred" "at $x,$y, expected $cx,$cy on ${sw} x ${sh}"
fi

extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null)
if [[ $extents == *"= 0, 0, 0, 0"* ]]; then ok "no frame"; else bad "no frame" "$extents"; fi

# The page asks for the tool versions at load; the probe of the fake claude
# runs through cmd.
probe_seen() { [[ -f $work/bin/cmd.calls ]] && grep -F '"/C"' "$work/bin/cmd.calls" | grep -qF 'claude --version'; }
if wait_for 30 probe_seen; then
  ok "page command reached the backend (cmd /C \"claude --version\")"
else
  bad "page command reached the backend" "no cmd /C \"claude --version\" call within 30 s"
fi

# From the screen: the window itself is transparent where the page is.
geometry
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$artifacts/smoke-window.png" 2>/dev/null
if [[ -s $artifacts/smoke-window.png ]]; then ok "screenshot $artifacts/smoke-window.png"; else bad "screenshot"; fi

# Asking for less than the minimum gives the minimum at most.
xdotool windowsize "$wid" 400 300
resized() { geometry; [[ $w -ne 1160 || $h -ne 680 ]]; }
wait_for 10 resized
geometry
if ((w >= 900 && h >= 560)); then ok "minimum size held (${w} x ${h})"; else bad "minimum size" "${w} x ${h}"; fi

# Closing the window ends the application.
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
xdotool key alt+F4
gone() { ! kill -0 "$parvo" 2>/dev/null; }
if wait_for 15 gone; then
  wait "$parvo"
  rc=$?
  if [[ $rc -eq 0 ]]; then ok "closing the window ends the program"; else bad "close" "exit $rc"; fi
else
  bad "close" "still running 15 s after closing"
fi

finish
