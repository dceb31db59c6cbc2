#!/usr/bin/env bash
# The Windows window under Wine, on its own Xvfb display with openbox:
# - with the real WebView2Loader.dll and no runtime (Wine has none), and with
#   a stand-in whose controller cannot be made, Parvo.exe says why in a
#   message box, reports "Failed to setup app: " and the error, ends with a
#   failure code and shows no window;
# - with the tests' stand-in loader (tests/host/webview2_standin), which
#   records what the host asks for and plays the page's part from a scenario,
#   the whole host runs: the window (title, the page's size with the strip
#   around it, centring, no frame, minimum size) as the X display shows it,
#   the browser arguments and user data folder, the page and its policy,
#   commands answered as the native build answers them, messages from other
#   origins dropped, window operations from the page, new-window requests
#   handed to the default handler (a fake xdg-open, which Wine's browser
#   launcher runs) only for https, drags at the edges, corners and title bar
#   with the engine's window over the page, the engine's settings, the
#   right-click menu (edit items in a text field, none on the page),
#   navigations away cancelled, the window shown only once the page has
#   loaded, the engine told when the window is minimised, keys typed after a
#   minimise and a restore reaching the page, only filtered addresses
#   served, and every reference given back by the close;
# - with the stand-in playing an older runtime whose render and browser
#   processes then end and whose render process hangs: the host does without
#   the later interfaces and brings the page back; a reply the engine refuses
#   twice still ends the page's call, as a failure;
# - with the stand-in playing a browser process that keeps failing, one
#   whose web view cannot be made again, or one that refuses to navigate to
#   or to load the app's page: the host stops trying, hides the empty window,
#   tells the user in a message box and ends, or starts again once the
#   engine has let go of its data folder;
# - no run called a method the stand-in lacks.
# Usage: windows-window-checks.sh BUILD NATIVE_BUILD RESULT_FILE
# Needs WINEPREFIX set up; restarts its Wine server on the display and stops
# it at the end. Writes "PASSED FAILED" to RESULT_FILE.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
result_file=$3
passed=0
failed=0

ok() { echo "ok   window: $1"; passed=$((passed + 1)); }
bad() { echo "FAIL window: $1${2:+: $2}"; failed=$((failed + 1)); }
finish() {
  echo "$passed $failed" >"$result_file"
  exit 0
}

# shellcheck source=wait-for.sh
source "$root/scripts/wait-for.sh"

for f in "$build/Parvo.exe" "$build/WebView2Loader.dll" "$build/standin/WebView2Loader.dll" \
  "$native/invoke" "$native/fake"; do
  [[ -f $f ]] || { bad "build" "$f is missing"; finish; }
done

work=$(mktemp -d /tmp/parvo-window.XXXXXX)
pids=()
cleanup() {
  local p
  wineserver -k 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  [[ -n ${PARVO_KEEP_SCRATCH:-} ]] || rm -rf "$work"
}
trap cleanup EXIT
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
# The X tools read and write UTF-8 names whatever locale Wine runs in.
x() { LC_ALL=C.UTF-8 "$@"; }

# A display of our own, with a window manager; the Wine server is started
# anew inside it so that every Wine process draws there.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for 20 test -s "$work/display" || { bad "Xvfb" "did not start"; finish; }
export DISPLAY=:$(head -1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || bad "openbox" "did not start"
wineserver -k 2>/dev/null
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

# The default handler: Wine's browser launcher runs xdg-open from PATH. It
# records whatever it is asked to open; the checks below read the record.
mkdir -p "$work/bin"
cp "$native/fake" "$work/bin/xdg-open"
printf '{"any": true}' >"$work/bin/xdg-open.fake"
export PATH="$work/bin:$PATH"

# start_parvo NAME LOADER [VAR=VALUE...]: Parvo.exe in its own folder beside
# LOADER, with its own profile, LOCALAPPDATA, APPDATA and TEMP (set by a batch
# file: Wine sets those itself) and the variables given. Sets `run` to the
# folder and `parvo` to the process.
start_parvo() {
  local name=$1 loader=$2 line vars=""
  shift 2
  # The stand-in's engine of the run before lets go of the shared data
  # folder a moment after that run closed it, as the runtime's does.
  wait_for 20 data_folder_free || echo "note: the data folder was still held when $name started"
  run=$work/$name
  mkdir -p "$run/app" "$run/home" "$run/local" "$run/roaming" "$run/temp"
  cp "$build/Parvo.exe" "$run/app/"
  cp "$loader" "$run/app/WebView2Loader.dll"
  for line in "$@"; do vars+="set \"$line\""$'\r\n'; done
  local w
  w=$(winpath "$run")
  printf '@echo off\r\nset "USERPROFILE=%s\\home"\r\nset "LOCALAPPDATA=%s\\local"\r\nset "APPDATA=%s\\roaming"\r\nset "TEMP=%s\\temp"\r\nset "TMP=%s\\temp"\r\nset PARVO_TEST_PROFILE=1\r\n%s"%s\\app\\Parvo.exe"\r\nexit /b %%errorlevel%%\r\n' \
    "$w" "$w" "$w" "$w" "$w" "$vars" "$w" >"$run/run.bat"
  (cd "$run" && exec wine cmd /c "$w\\run.bat" >"$run/out" 2>"$run/err" </dev/null) &
  parvo=$!
  pids+=($parvo)
}
# The user data folder is the known folder's, shared by every run here.
hold=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/com.pvtolvy.desktop/standin-browser.hold
data_folder_free() {  # no hold, or one whose "until" (100 ns since 1601) has passed
  local pid until
  [[ -f $hold ]] || return 0
  read -r pid until <<<"$(cat "$hold" 2>/dev/null)"
  [[ -n $until ]] || return 0
  [[ $until == 0 ]] || (((${EPOCHREALTIME/./} + 11644473600000000) * 10 > until))
}
visible_parvo() { x xdotool search --onlyvisible --name '^Parvo' 2>/dev/null | head -1; }
# The host's message box is a small window titled Parvo; the main window,
# when there is one, is hidden by then.
message_box() {
  local id bw
  for id in $(x xdotool search --onlyvisible --name '^Parvo$' 2>/dev/null); do
    bw=$(x xwininfo -id "$id" 2>/dev/null | awk '/Width:/ {print $2}')
    if [[ -n $bw ]] && ((bw > 0 && bw < 800)); then
      echo "$id"
      return 0
    fi
  done
  return 1
}
box_shown() { message_box >/dev/null; }
answer_box() {  # answer_box KEY: the box is answered with KEY (Return: retry, Escape: quit)
  local box
  box=$(message_box) || return 1
  x xdotool windowactivate --sync "$box" >/dev/null 2>&1
  x xdotool key --clearmodifiers "$1"
}
main_window() {  # a visible window titled Parvo, larger than the box
  local id bw
  for id in $(x xdotool search --onlyvisible --name '^Parvo' 2>/dev/null); do
    bw=$(x xwininfo -id "$id" 2>/dev/null | awk '/Width:/ {print $2}')
    if [[ -n $bw ]] && ((bw >= 800)); then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# expect_setup_failure NAME LOADER TEXT [VAR=VALUE...]: no main window while
# it runs, a message box that says why, and once it is answered a failure
# code and "Failed to setup app: " with TEXT on standard error.
expect_setup_failure() {
  local name=$1 loader=$2 text=$3 seen="" boxed=""
  shift 3
  start_parvo "$name" "$loader" "$@"
  local deadline=$((SECONDS + 60))
  while kill -0 "$parvo" 2>/dev/null && ((SECONDS < deadline)); do
    [[ -n $seen ]] || seen=$(main_window)
    if [[ -z $boxed ]] && box_shown; then
      boxed=1
      answer_box Return
    fi
    sleep 0.1
  done
  if kill -0 "$parvo" 2>/dev/null; then
    bad "$name" "still running after 60 s"
    kill "$parvo" 2>/dev/null
    return
  fi
  wait "$parvo"
  local rc=$? err
  err=$(head -c 400 "$run/err")
  if [[ $rc -ne 0 ]] && grep -q "^Failed to setup app: .*$text" "$run/err" && [[ -z $seen && -n $boxed ]]; then
    ok "$name: exit $rc, a message box, no window, \"$(head -1 "$run/err")\""
  else
    bad "$name" "exit $rc, window ${seen:-none}, message box ${boxed:-none}, stderr: $err"
  fi
}

expect_setup_failure "no WebView2 runtime" "$build/WebView2Loader.dll" \
  'cannot create the WebView2 environment: .*(0x[0-9A-F]\{8\})'
expect_setup_failure "controller not created" "$build/standin/WebView2Loader.dll" \
  'cannot create the WebView2 controller: .*(0x80070005)' PARVO_STANDIN_FAIL_CONTROLLER=1

# The whole host with the stand-in. Commands whose answers the native build
# gives the same way on an empty profile (one runs on the blocking pool):
commands=(
  '{"id":1,"cmd":"is_tool_installed","args":{"toolId":"nope"}}'
  '{"id":2,"cmd":"no_such_command","args":{}}'
  '{"id":3,"cmd":"launch_tool","args":{"toolId":"不存在的工具"}}'
  '{"id":4,"cmd":"is_tool_healthy","args":{"toolId":"nope"}}'
)
origin=http://parvo.localhost
gate=$(winpath "$work/gate")
op() { echo "message $origin/index.html {\"id\":$1,\"cmd\":\"plugin:window|$2\",\"args\":${3:-{\}}}"; }
{
  echo "request $origin/index.html"
  # Every file of the page, as a page load asks for them.
  (cd "$root/ui/dist" && find . -type f ! -name index.html | LC_ALL=C sort | sed "s|^\.|request $origin|")
  echo "request $origin/icons/tools/no-such-tool.svg"
  # Outside the host's filter: the engine fetches it without asking.
  echo "request https://example.com/tracker.js"
  echo "contextmenu page"
  echo "contextmenu field"
  echo "title Parvo"
  op 32 inner_size
  for c in "${commands[@]}"; do echo "message $origin/index.html $c"; done
  # A message that is not a string (the bridge always posts strings) is
  # dropped; the next one is answered.
  echo "message-json $origin/index.html {\"id\":30,\"cmd\":\"is_tool_installed\",\"args\":{\"toolId\":\"nope\"}}"
  echo "message $origin/index.html {\"id\":31,\"cmd\":\"is_tool_installed\",\"args\":{\"toolId\":\"nope\"}}"
  # Navigations the user or a dropped file would start, and one a script starts.
  for to in "file:///C:/users/root/Desktop/dropped.txt" "https://example.com/" \
    "http://parvo.localhost.evil.example/index.html" "$origin/index.html"; do
    echo "navigation $to"
  done
  echo "navigation-script https://example.org/by-script"
  echo 'message https://evil.example/index.html {"id":5,"cmd":"is_tool_installed","args":{"toolId":"nope"}}'
  echo 'message http://parvo.localhost.evil.example/index.html {"id":6,"cmd":"plugin:window|minimize","args":{}}'
  op 7 start_dragging
  echo "newwindow file:///C:/windows/win.ini"
  echo "newwindow https://example.invalid/from-new-window"
  echo "wait $gate\\small"
  op 8 inner_size
  echo "wait $gate\\dragged"
  op 9 inner_size
  echo "wait $gate\\minimize"
  op 10 minimize
  echo "wait $gate\\maximize"
  op 11 maximize
  # The page's restore, up to three times (see the check below).
  for id in 20 23 26; do
    echo "wait $gate\\restore$id"
    op "$id" unmaximize
    op $((id + 1)) set_size '{"width":1160,"height":680}'
    op $((id + 2)) center
  done
  echo "wait $gate\\minimize2"
  op 33 minimize
  echo "wait $gate\\title"
  echo "title Parvo 标题"
  echo "wait $gate\\close"
  op 15 destroy
} >"$work/scenario.txt"
mkdir -p "$work/gate"
log=$work/standin.log
start_parvo "stand-in" "$build/standin/WebView2Loader.dll" \
  "PARVO_STANDIN_LOG=$(winpath "$log")" "PARVO_STANDIN_SCRIPT=$(winpath "$work/scenario.txt")"
standin=$run
open_gate() { : >"$work/gate/$1"; }
logged() { [[ -f $log ]] && grep -qF -- "$1" "$log"; }

wid=$(timeout 120 env LC_ALL=C.UTF-8 xdotool search --sync --onlyvisible --name '^Parvo$' 2>/dev/null | head -1)
if [[ -z $wid ]]; then
  bad "window titled Parvo" "none within 120 s; stderr: $(head -c 300 "$standin/err")"
  finish
fi
ok "window titled Parvo"

geometry() {  # sets x y w h of the window
  local info
  info=$(x xwininfo -id "$wid")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/Width:/ {print $2}' <<<"$info")
  h=$(awk '/Height:/ {print $2}' <<<"$info")
}
read -r sw sh <<<"$(x xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')"
inner_of() {  # inner_of ID: "WIDTH HEIGHT" of the page's last inner_size reply to call ID
  grep "^script window.__PARVO__.__reply($1,true," "$log" | tail -1 |
    sed -E 's/.*"width\\":([0-9]+),\\"height\\":([0-9]+)\}.*/\1 \2/; s/.*"height\\":([0-9]+),\\"width\\":([0-9]+)\}.*/\2 \1/'
}
# The page is 1160 x 680; the window is that and the strip along its edges
# where the frame resizes it. W0 x H0: the window at that size.
wait_for 30 logged "__reply(32," || true
read -r pw ph <<<"$(inner_of 32)"
geometry
W0=$w H0=$h
if [[ $pw == 1160 && $ph == 680 ]] && ((w - pw == h - ph && w >= pw)); then
  ok "the page 1160 x 680, the window $w x $h with the strip"
else
  bad "size" "the page ${pw:-?} x ${ph:-?}, the window ${w} x ${h}"
fi
centred() {
  local cx=$(((sw - W0) / 2)) cy=$(((sh - H0) / 2))
  ((w == W0 && h == H0 && x >= cx - 1 && x <= cx + 1 && y >= cy - 1 && y <= cy + 1))
}
if centred; then ok "centred at $x,$y"; else bad "centred" "at $x,$y on ${sw} x ${sh}"; fi
extents=$(x xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null)
if [[ $extents == *"= 0, 0, 0, 0"* ]]; then ok "no frame"; else bad "no frame" "$extents"; fi

# Wine 8 hands the window's minimum to the X window manager only for windows
# of a fixed size: the X window takes any size, and the window keeps its
# minimum inside. So the size is asked of the window, as the page asks it.
x xdotool windowsize "$wid" 400 300
shrunk() { geometry; [[ $w -ne $W0 || $h -ne $H0 ]]; }
wait_for 10 shrunk
open_gate small
wait_for 20 logged "__reply(8," || true
read -r iw ih <<<"$(inner_of 8)"
if [[ $iw =~ ^[0-9]+$ && $ih =~ ^[0-9]+$ ]] && ((iw >= 900 && ih >= 560)); then
  ok "minimum size held (${iw} x ${ih} asked for 400 x 300)"
else
  bad "minimum size" "$(grep '__reply(8,' "$log")"
fi
x xdotool windowsize "$wid" "$W0" "$H0"

# Edges and corners. The engine's own window lies over the web view's bounds
# and takes the mouse, as the real one does; the frame keeps a strip along
# the edges where a press and a drag resize the window. A press on the
# page's title bar (the top of the engine's window) still moves it.
near() { (($1 - $2 <= 1 && $2 - $1 <= 1)); }
at_start() { geometry && centred; }
to_start() {
  x xdotool windowsize "$wid" "$W0" "$H0"
  x xdotool windowmove "$wid" $(((sw - W0) / 2)) $(((sh - H0) / 2))
  wait_for 10 at_start
}
# drag X Y DX DY: the primary button pressed at X,Y, moved by DX,DY and let
# go. The window manager takes the drag over only once Wine has asked it to,
# which a press on the page does late (through the page's call): the pointer
# is nudged by a pixel until the window follows, and only then moved on, or
# it could reach its goal before the drag began and move the window no
# further.
drag() {
  local tx=$(($1 + $3)) ty=$(($2 + $4)) before i=0 deadline=$((SECONDS + 15))
  geometry
  before="$x $y $w $h"
  x xdotool mousemove "$1" "$2" mousedown 1
  while ((SECONDS < deadline)); do
    x xdotool mousemove "$(($1 + $3 / 60 * (1 - i % 2)))" "$(($2 + $4 / 60 * (1 - i % 2)))"
    i=$((i + 1))
    geometry
    [[ "$x $y $w $h" != "$before" ]] && break
    sleep 0.1
  done
  x xdotool mousemove "$tx" "$ty" mouseup 1
}
to_start
x0=$x y0=$y
edges=(
  # name | press at (offsets from the left and top, or from the right and
  # bottom when negative) | drag | change of x y w h
  "left edge|2 340|-60 0|-60 0 60 0"
  "right edge|-3 340|60 0|0 0 60 0"
  "top edge|580 2|0 -60|0 -60 0 60"
  "bottom edge|580 -3|0 60|0 0 0 60"
  "top-left corner|2 2|-60 -60|-60 -60 60 60"
  "top-right corner|-3 2|60 -60|0 -60 60 60"
  "bottom-left corner|2 -3|-60 60|-60 0 60 60"
  "bottom-right corner|-3 -3|60 60|0 0 60 60"
  "title bar|200 30|80 50|80 50 0 0"
)
for row in "${edges[@]}"; do
  IFS='|' read -r name press by change <<<"$row"
  read -r px py <<<"$press"
  read -r dx dy <<<"$by"
  read -r cx cy cw ch <<<"$change"
  ((px < 0)) && px=$((W0 + px))
  ((py < 0)) && py=$((H0 + py))
  drag $((x0 + px)) $((y0 + py)) "$dx" "$dy"
  followed() { geometry && near "$x" $((x0 + cx)) && near "$y" $((y0 + cy)) && near "$w" $((W0 + cw)) && near "$h" $((H0 + ch)); }
  if wait_for 10 followed; then
    ok "drag at the $name: $w x $h at $x,$y"
  else
    bad "drag at the $name" "$w x $h at $x,$y, from $W0 x $H0 at $x0,$y0"
  fi
  to_start
done
if grep -q '^script window.__PARVO__.__reply(901,true,' "$log"; then
  ok "the title bar's press asked the host to start dragging"
else
  bad "the title bar's press" "$(grep -E '^page-press|__reply\(90[0-9],' "$log" | head -5)"
fi
# The pointer's shape, as the X server shows it: the frame's resize arrows
# over the strip, the page's own arrow over the engine's window. Debian's
# python3, called by its path: it starts quickly.
cursor_shape() {
  /usr/bin/python3 -S - <<'EOF'
import ctypes, hashlib
class Image(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
fixes = ctypes.cdll.LoadLibrary("libXfixes.so.3")
x11.XOpenDisplay.restype = ctypes.c_void_p
fixes.XFixesGetCursorImage.restype = ctypes.POINTER(Image)
fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
image = fixes.XFixesGetCursorImage(x11.XOpenDisplay(None)).contents
pixels = ctypes.string_at(image.pixels, image.width * image.height * ctypes.sizeof(ctypes.c_ulong))
print(image.width, image.height, hashlib.sha1(pixels).hexdigest())
EOF
}
shape_at() {  # shape_at X Y [OTHER]: the pointer's shape once it has settled there
  local last="" now deadline=$((SECONDS + 10))
  x xdotool mousemove "$1" "$2"
  while ((SECONDS < deadline)); do
    now=$(cursor_shape)
    [[ -n $now && $now == "$last" && $now != "${3:-}" ]] && break
    last=$now
    sleep 0.1
  done
  echo "$now"
}
over_page=$(shape_at $((x0 + 580)) $((y0 + 340)))
over_left=$(shape_at $((x0 + 2)) $((y0 + 340)) "$over_page")
over_corner=$(shape_at $((x0 + W0 - 3)) $((y0 + H0 - 3)) "$over_left")
back_on_page=$(shape_at $((x0 + 580)) $((y0 + 340)) "$over_corner")
if [[ -n $over_page && $over_left != "$over_page" && $over_corner != "$over_left" &&
  $over_corner != "$over_page" && $back_on_page == "$over_page" ]]; then
  ok "resize arrows over the edge and the corner, the page's arrow over the page"
else
  bad "pointer shapes" "page $over_page, edge $over_left, corner $over_corner, page again $back_on_page"
fi

# Far inwards. Wine hands no minimum to the window manager for a window that
# can be resized, so the X window follows the pointer; the window itself
# keeps its minimum inside, which the page reads.
drag $((x0 + W0 - 3)) $((y0 + H0 - 3)) -700 -500
shrunk_by_drag() { geometry && ((w < W0 && h < H0)); }
wait_for 10 shrunk_by_drag
open_gate dragged
wait_for 20 logged "__reply(9," || true
read -r iw ih <<<"$(inner_of 9)"
if [[ $iw == 900 && $ih == 560 ]]; then
  ok "a drag far inwards stops at 900 x 560 (the X window: $w x $h)"
else
  bad "minimum size while dragging" "$(grep '__reply(9,' "$log"); the X window $w x $h"
fi
to_start

# What the host asked of the engine.
wait_for 60 logged "newwindow https://example.invalid/from-new-window" ||
  bad "the stand-in's scenario" "stopped early: $(tail -3 "$log" 2>/dev/null)"
expect_line() {  # expect_line LABEL LINE: the log holds LINE
  if grep -qxF -- "$2" "$log"; then ok "$1"; else bad "$1" "no line \"$2\""; fi
}
expect_line "browser arguments" \
  "browser-arguments --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --disk-cache-size=1"
# The engine's profile goes where the known-folder service puts the user's
# Local AppData (in this prefix, under C:\users), whatever LOCALAPPDATA says.
known_data_folder="user-data-folder C:\\users\\$(id -un)\\AppData\\Local\\com.pvtolvy.desktop"
expect_line "user data folder in the user's Local AppData known folder" "$known_data_folder"
expect_line "transparent background" "background 0 0 0 0"
expect_line "frame kept for the shadow and snapping, not layered" \
  "parent-style thickframe=1 caption=1 clipchildren=1 layered=0"
for setting in zoom-control dev-tools accelerator-keys pinch-zoom; do
  expect_line "setting $setting off" "setting $setting 0"
done
# The menu is on, and filtered by the host.
expect_line "setting context-menus on, for the filter" "setting context-menus 1"
expect_line "no right-click menu on the page" "contextmenu page none"
expect_line "a text field's menu: cut, copy, paste, select all" \
  "contextmenu field cut,copy,paste,selectAll"
expect_line "an address outside the filter is not asked of the host" \
  "request-unfiltered https://example.com/tracker.js"
first_load=$(grep -m1 '^navigation-completed ' "$log")
if [[ $first_load == "navigation-completed $origin/index.html parent-visible=0" ]]; then
  ok "the window was hidden until its page had loaded"
else
  bad "the window before its page loaded" "${first_load:-no load completed}"
fi
# The page's scripts complete later, from the message loop: the host waits
# for them before it navigates.
if awk '/^inject-done /{d++} /^navigate /{seen = 1; good = d == 2; exit} END {exit !(seen && good)}' "$log"; then
  ok "page scripts taken before the first navigation"
else
  bad "page scripts before the first navigation" "$(grep -E '^(inject|navigate)' "$log" | head -5)"
fi
expect_line "the host's own navigation goes on" "navigation-starting $origin/index.html cancel=0"
for to in "file:///C:/users/root/Desktop/dropped.txt" "https://example.com/" \
  "http://parvo.localhost.evil.example/index.html"; do
  expect_line "navigation to $to cancelled" "navigation $to cancel=1"
done
expect_line "a script's navigation away cancelled" \
  "navigation-script https://example.org/by-script cancel=1"
expect_line "navigation within the app's origin goes on" "navigation $origin/index.html cancel=0"
expect_line "the page from the app's origin" "navigate $origin/index.html"
expect_line "resource filter for the app's origin" "filter $origin/* 0"
if [[ $(grep -c '^controller ' "$log") -eq 1 ]] && grep -q '^controller .*parent-visible=0' "$log"; then
  ok "one controller, made before the window is shown"
else
  bad "one controller" "$(grep '^controller ' "$log")"
fi
injected=$(grep '^inject ' "$log" | cut -d' ' -f2-)
if [[ $(wc -l <<<"$injected") -eq 2 ]] &&
  grep -qF "$(sed -n 2p "$root/src/host/bridge_init.js")" "$(sed -n 1p <<<"$injected" | sed 's|^Z:||; s|\\|/|g')" &&
  grep -qF "$(sed -n 2p "$root/src/host/link_click.js")" "$(sed -n 2p <<<"$injected" | sed 's|^Z:||; s|\\|/|g')" &&
  head -1 "$(sed -n 1p <<<"$injected" | sed 's|^Z:||; s|\\|/|g')" |
  grep -qF "window === window.top && [\"$origin\"].indexOf(window.location.origin) >= 0"; then
  ok "bridge and link scripts injected, for the app's own top frame only"
else
  bad "injected scripts" "$injected"
fi

# The page and the unknown path.
policy=$(cd "$root/ui" && node -e '
  const fs = require("fs"), crypto = require("crypto");
  const html = fs.readFileSync("dist/index.html", "utf8");
  const script = html.match(/<script[^>]*src="([^"]+)"/)[1];
  const hash = crypto.createHash("sha256").update(fs.readFileSync("dist" + script)).digest("base64");
  const csp = JSON.parse(fs.readFileSync("context/security.json", "utf8")).csp;
  console.log(csp.map(d => [d.directive, ...d.sources, ...(d.directive === "script-src" ? ["'"'"'sha256-" + hash + "'"'"'"] : [])].join(" ")).join("; "));')
page=$(grep "^response 200 $origin/index.html " "$log" | awk '{print $4}' | sed 's|^Z:||; s|\\|/|g')
if [[ -n $page ]] && cmp -s "$page" "$root/ui/dist/index.html" &&
  grep -qxF "header Content-Security-Policy: $policy" "$log" &&
  grep -qxF "header Content-Type: text/html; charset=utf-8" "$log"; then
  ok "/index.html answered with the page's bytes and the policy with the script hash"
else
  bad "/index.html" "$(grep -A3 "^response .* $origin/index.html" "$log" | head -4)"
fi
missing=$(grep "^response [0-9]* $origin/icons/tools/no-such-tool.svg " "$log")
body=$(awk '{print $4}' <<<"$missing" | sed 's|^Z:||; s|\\|/|g')
if [[ $missing == "response 404 "* && -f $body && ! -s $body ]]; then
  ok "unknown path: not found, no content"
else
  bad "unknown path" "${missing:-no response}"
fi

# Commands from the app's origin answer as the native build does.
reply_of() {  # reply_of ID: "OK<TAB>text" of the host's reply to call ID
  grep "^script window.__PARVO__.__reply($1," "$log" | head -1 | cut -d' ' -f2- | node -e '
    let s = require("fs").readFileSync(0, "utf8").trim();
    const m = s.match(/^window\.__PARVO__\.__reply\(\d+,(true|false),(.*)\)$/s);
    if (!m) process.exit(1);
    let text = JSON.parse(m[2]);
    if (m[1] === "false") text = JSON.parse(text);
    process.stdout.write((m[1] === "true" ? "0" : "1") + "\t" + text);'
}
wait_for 30 logged "__reply(4," || true
mkdir -p "$work/native/home" "$work/native/local" "$work/native/roaming" "$work/native/temp"
for c in "${commands[@]}"; do
  id=$(node -p "JSON.parse(process.argv[1]).id" "$c")
  name=$(node -p "JSON.parse(process.argv[1]).cmd" "$c")
  args=$(node -p "JSON.stringify(JSON.parse(process.argv[1]).args)" "$c")
  expected=$(cd "$work/native" && env HOME="$work/native/home" USERPROFILE="$work/native/home" \
    LOCALAPPDATA="$work/native/local" APPDATA="$work/native/roaming" TEMP="$work/native/temp" \
    TMPDIR="$work/native/temp" PARVO_TEST_PROFILE=1 "$native/invoke" "$name" "$args"; printf '\t%s' $?)
  expected="${expected##*$'\t'}"$'\t'"${expected%$'\t'*}"
  got=$(reply_of "$id")
  if [[ -n $got && $got == "$expected" ]]; then
    ok "command $name answered as natively ($(tr '\t' ' ' <<<"$got"))"
  else
    bad "command $name" "window: \"$got\", native: \"$expected\""
  fi
done
for id in 5 6; do
  if ! logged "__reply($id,"; then ok "call $id from another origin dropped"; else bad "call $id from another origin" "answered"; fi
done
if ! logged "__reply(30," && logged "__reply(31,"; then
  ok "a message that is not a string dropped, the next answered"
else
  bad "a message that is not a string" "$(grep -E '__reply\(3[01],' "$log")"
fi
if grep -q '^script window.__PARVO__.__reply(7,false,' "$log"; then
  ok "start_dragging refused without a pressed button"
else
  bad "start_dragging without a pressed button" "$(grep '__reply(7,' "$log")"
fi

# New-window requests: never a second window; https to the default handler.
if grep -qx 'newwindow https://example.invalid/from-new-window handled=1 second-window=0' "$log" &&
  grep -qx 'newwindow file:///C:/windows/win.ini handled=1 second-window=0' "$log"; then
  ok "new-window requests handled without a second window"
else
  bad "new-window requests" "$(grep '^newwindow' "$log")"
fi
opened() { [[ -f $work/bin/xdg-open.calls ]] && grep -qF 'https://example.invalid/from-new-window' "$work/bin/xdg-open.calls"; }
if wait_for 30 opened; then ok "https new-window request opened by the default handler"; else bad "https new-window request" "xdg-open not called"; fi
if ! grep -q 'win.ini' "$work/bin/xdg-open.calls" 2>/dev/null; then
  ok "file: new-window request not opened"
else
  bad "file: new-window request" "opened: $(cat "$work/bin/xdg-open.calls")"
fi
# A web link the user followed away from the page goes to the default
# handler, as a new-window request does; a dropped file and a script's
# navigation open nothing.
opened_args() { grep -o '"args":\[[^]]*\]' "$work/bin/xdg-open.calls" 2>/dev/null | tr '\n' ' '; }
for link in https://example.com/ http://parvo.localhost.evil.example/index.html; do
  link_opened() { grep -qF "\"args\":[\"$link\"]" "$work/bin/xdg-open.calls" 2>/dev/null; }
  if wait_for 30 link_opened; then
    ok "link to $link followed: opened by the default handler"
  else
    bad "link to $link followed" "not opened: $(opened_args)"
  fi
done
for not_opened in dropped.txt by-script; do
  if ! grep -qF "$not_opened" "$work/bin/xdg-open.calls" 2>/dev/null; then
    ok "navigation to $not_opened not opened"
  else
    bad "navigation to $not_opened" "opened: $(opened_args)"
  fi
done

# Window operations from the page.
wm_state() { x xprop -id "$wid" WM_STATE _NET_WM_STATE 2>/dev/null; }
open_gate minimize
minimized() { wm_state | grep -q 'window state: Iconic'; }
if wait_for 20 minimized; then ok "minimise from the page"; else bad "minimise" "$(wm_state)"; fi
hidden_page() { awk '/"id":10,/{m = 1} m && /^visible 0$/{found = 1} END {exit !found}' "$log"; }
if wait_for 20 hidden_page; then
  ok "the engine stops painting while the window is minimised"
else
  bad "minimised" "the engine was not told: $(grep '^visible ' "$log" | tr '\n' ' ')"
fi
open_gate maximize
maximized() { wm_state | grep -q '_NET_WM_STATE_MAXIMIZED_VERT' && wm_state | grep -q '_NET_WM_STATE_MAXIMIZED_HORZ'; }
if wait_for 20 maximized; then ok "maximise from the page"; else bad "maximise" "$(wm_state)"; fi
shown_page() { awk '/"id":10,/{m = 1} m && /^visible 0$/{h = 1} h && /^visible 1$/{found = 1} END {exit !found}' "$log"; }
if wait_for 20 shown_page; then
  ok "the engine paints again once the window is back"
else
  bad "back from minimised" "$(grep '^visible ' "$log" | tr '\n' ' ')"
fi
# Wine 8 reads the window manager's state on each ConfigureNotify; the
# manager's own late maximised size (1920 x 1080; the window asked for its
# work area) can come after Wine's request to restore, and Wine takes it for
# the user maximising again. So, under load, the window can end maximised
# although the host restored it: only then is the page's restore played
# again, up to twice. A late event can also land after the restore was
# seen, so the window is judged only once its geometry and state have held
# for three seconds.
restored() { ! maximized && geometry && centred; }
snapshot() { geometry; echo "$x $y $w $h $(wm_state | tr '\n' ' ')"; }
settled() {  # the window unchanged for 3 s, waiting 30 s at most
  local last now since=$SECONDS deadline=$((SECONDS + 30))
  last=$(snapshot)
  while ((SECONDS < deadline)); do
    sleep 0.2
    now=$(snapshot)
    if [[ $now != "$last" ]]; then
      last=$now since=$SECONDS
    elif ((SECONDS - since >= 3)); then
      return 0
    fi
  done
  return 1
}
tries=0
result=""
for id in 20 23 26; do
  open_gate "restore$id"
  tries=$((tries + 1))
  wait_for 20 restored
  settled || continue
  if restored; then result=ok; break; fi
done
for id in 20 23 26; do open_gate "restore$id"; done
if [[ -n $result ]]; then
  note=""
  ((tries == 1)) || note=" (on try $tries)"
  ok "restore from the page: the page 1160 x 680, the window $W0 x $H0, centred$note"
else
  geometry
  bad "restore" "${w} x ${h} at $x,$y after $tries tries; $(wm_state | tr '\n' ' ')"
fi
# Keys typed once the window is back from minimised (by the page's button,
# then from the taskbar) reach the page: the engine takes the focus only
# while it is shown, so the host gives it again.
open_gate minimize2
wait_for 20 minimized || bad "minimise from the page, again" "$(wm_state)"
focused_before=$(grep -c '^focus$' "$log")
keys_before=$(grep -c '^page-key ' "$log")
x xdotool windowactivate "$wid" 2>/dev/null
back() { ! minimized; }
wait_for 20 back || bad "restore by the window manager" "$(wm_state)"
focused_again() { (($(grep -c '^focus$' "$log") > focused_before)); }
wait_for 10 focused_again || true
x xdotool type --delay 100 abc
typed() { [[ $(awk -v n="$keys_before" '/^page-key /{if (++c > n) s = s $2} END {print s}' "$log") == abc ]]; }
if wait_for 20 typed; then
  ok "keys typed after a minimise and a restore reach the page"
else
  bad "keys after a restore" "the page got \"$(awk -v n="$keys_before" '/^page-key /{if (++c > n) s = s $2} END {print s}' "$log")\"; $(grep -E '^(focus|visible)' "$log" | tail -4 | tr '\n' ' ')"
fi

open_gate title
retitled() { [[ $(x xdotool getwindowname "$wid" 2>/dev/null) == "Parvo 标题" ]]; }
if wait_for 20 retitled; then
  ok "window title follows the page's title"
else
  bad "window title" "$(x xdotool getwindowname "$wid" 2>&1)"
fi
open_gate close
gone() { ! kill -0 "$parvo" 2>/dev/null; }
if wait_for 30 gone; then
  wait "$parvo"
  rc=$?
  if [[ $rc -eq 0 ]] && logged controller-close; then
    ok "close from the page ends the program"
  else
    bad "close from the page" "exit $rc; stderr: $(head -c 300 "$standin/err")"
  fi
else
  bad "close from the page" "still running 30 s later"
fi

# references_back LABEL LOG: every object the stand-in made was freed, and
# each of the host's objects it held had no reference of the host's left.
references_back() {
  local leaked kept over made
  made=$(grep -c '^made ' "$2")
  leaked=$(comm -23 <(grep '^made ' "$2" | cut -d' ' -f2 | LC_ALL=C sort) \
    <(grep '^freed ' "$2" | cut -d' ' -f2 | LC_ALL=C sort) | head -5 | tr '\n' ' ')
  kept=$(grep -E '^released .* left=[1-9]' "$2" | sort | uniq -c | head -5 | tr '\n' ';')
  over=$(grep -m3 '^over-released ' "$2" | tr '\n' ' ')
  if ((made > 0)) && [[ -z $leaked && -z $kept && -z $over ]] &&
    grep -q '^released stream left=0' "$2" && grep -q '^released environment options left=0' "$2" &&
    grep -q '^released completion CreateCoreWebView2Controller left=0' "$2" &&
    grep -q '^released handler WebMessageReceived left=0' "$2"; then
    ok "$1: references back to zero ($made objects of the engine's, $(grep -c '^released ' "$2") of the host's)"
  else
    bad "$1: references" "not freed: ${leaked:-none}; the host's still held: ${kept:-none}; ${over}"
  fi
}
references_back "page load and close" "$log"

# Without LOCALAPPDATA the engine's profile still goes to the user's own
# folder, never beside Parvo.exe.
{
  echo "request $origin/index.html"
  op 1 destroy
} >"$work/scenario-env.txt"
log=$work/standin-env.log
start_parvo "no LOCALAPPDATA" "$build/standin/WebView2Loader.dll" "LOCALAPPDATA=" \
  "PARVO_STANDIN_LOG=$(winpath "$log")" "PARVO_STANDIN_SCRIPT=$(winpath "$work/scenario-env.txt")"
if wait_for 60 gone && wait "$parvo" && grep -qxF -- "$known_data_folder" "$log"; then
  ok "no LOCALAPPDATA: user data folder still in the user's Local AppData"
else
  kill "$parvo" 2>/dev/null
  bad "no LOCALAPPDATA" "$(grep '^user-data-folder' "$log" 2>/dev/null); stderr: $(head -c 300 "$run/err")"
fi

# A runtime of the SDK's first release, whose processes then end: the host
# makes do without the later interfaces, and brings the page back.
call() { echo "message $origin/index.html {\"id\":$1,\"cmd\":\"is_tool_installed\",\"args\":{\"toolId\":\"nope\"}}"; }
{
  echo "request $origin/index.html"
  call 1
  echo "fail render"
  call 2
  echo "fail browser"
  call 3
  echo "fail unresponsive"
  call 5
  echo "wait $gate\\refuse"
  echo "refuse reply 2"
  call 6
  echo "wait $gate\\close2"
  op 4 destroy
} >"$work/scenario2.txt"
log=$work/standin2.log
start_parvo "older runtime" "$build/standin/WebView2Loader.dll" PARVO_STANDIN_OLD_RUNTIME=1 \
  "PARVO_STANDIN_LOG=$(winpath "$log")" "PARVO_STANDIN_SCRIPT=$(winpath "$work/scenario2.txt")"
older=$run
if wait_for 120 logged "__reply(3,"; then
  if grep -q '^refused controller#[0-9]* Controller2$' "$log" && ! grep -q '^background ' "$log" &&
    grep -q '^refused settings#[0-9]* Settings3$' "$log" && grep -q '^refused settings#[0-9]* Settings5$' "$log" &&
    grep -qx 'setting zoom-control 0' "$log" && grep -q "^response 200 $origin/index.html " "$log"; then
    ok "older runtime: later interfaces refused, the page served without them"
  else
    bad "older runtime" "$(grep -E '^(refused|background|setting|response)' "$log" | head -8 | tr '\n' ';')"
  fi
  after_render=$(awk '/^failed render/{f=1} f && /^navigate /{print; exit}' "$log")
  if [[ $after_render == "navigate $origin/index.html" ]]; then
    ok "render process ended: the page navigated to again"
  else
    bad "render process ended" "no navigation after it"
  fi
  if [[ $(awk '/^failed browser/{f=1} /^failed unresponsive/{f=0} f && /^environment /{e++} f && /^controller parent/{c++} f && /^navigate /{n++} END {print e+0, c+0, n+0}' "$log") == "1 1 1" ]] &&
    grep -q '^script window.__PARVO__.__reply(3,' "$log"; then
    ok "browser process ended: a new web view shows the page and answers"
  else
    bad "browser process ended" "$(awk '/^failed browser/{f=1} f' "$log" | grep -E '^(environment|controller|navigate|script)' | head -6 | tr '\n' ';')"
  fi
else
  bad "older runtime" "no answer to the call after the engine failures: $(tail -3 "$log" 2>/dev/null | tr '\n' ';') $(head -c 300 "$older/err")"
fi
# A render process that hangs is brought back as one that ended.
if wait_for 60 logged "__reply(5," &&
  [[ $(awk '/^failed unresponsive/{f=1} f && /^navigate /{print; exit}' "$log") == "navigate $origin/index.html" ]]; then
  ok "render process unresponsive: the page navigated to again, and answers"
else
  bad "render process unresponsive" "$(awk '/^failed unresponsive/{f=1} f' "$log" | grep -E '^(navigate|script)' | head -3 | tr '\n' ';')"
fi
# A reply the engine refuses, at once and then in its completion: the call
# still ends, as a failure.
open_gate refuse
ended_call() { grep -q '^script window.__PARVO__.__reply(6,false,.*结果未能送回页面' "$log"; }
if wait_for 30 ended_call && [[ $(grep -c '^script-refused window.__PARVO__.__reply(6,' "$log") -eq 2 ]]; then
  ok "a reply refused twice: the page's call ends as a failure"
else
  bad "a refused reply" "$(grep -E '__reply\(6,' "$log" | cut -c1-80 | tr '\n' ';')"
fi
open_gate close2
if wait_for 30 gone; then
  wait "$parvo"
  rc=$?
  if [[ $rc -eq 0 ]]; then ok "older runtime: closed"; else bad "older runtime: close" "exit $rc"; fi
  references_back "engine failures and close" "$log"
else
  bad "older runtime: close" "still running 30 s later"
fi

# An engine that cannot be brought back.
controllers() { grep -c '^controller parent' "$log"; }
{
  echo "request $origin/index.html"
  call 1
  for _ in 1 2 3 4; do echo "fail browser"; done
} >"$work/scenario3.txt"
log=$work/standin3.log
start_parvo "failing engine" "$build/standin/WebView2Loader.dll" \
  "PARVO_STANDIN_LOG=$(winpath "$log")" "PARVO_STANDIN_SCRIPT=$(winpath "$work/scenario3.txt")"
failing=$run
if wait_for 90 box_shown; then
  made=$(controllers)
  if [[ $made -eq 4 ]] && [[ -z $(x xdotool search --onlyvisible --name '^Parvo$' 2>/dev/null | grep -vx "$(message_box)") ]]; then
    ok "a browser process that keeps failing: 3 new web views, then a message box, the window hidden"
  else
    bad "a browser process that keeps failing" "$made web views made; visible: $(x xdotool search --onlyvisible --name '^Parvo$' 2>/dev/null | tr '\n' ' ')"
  fi
  # Retry starts the program again: it plays the same scenario and asks again.
  answer_box Return
  again() { [[ $(grep -c '^environment ' "$log") -ge 2 ]] && [[ $(controllers) -ge 8 ]] && box_shown; }
  if wait_for 90 gone && wait_for 90 again; then
    ok "retry: the program ends and starts again"
  else
    bad "retry" "first still running: $(gone || echo yes); environments $(grep -c '^environment ' "$log"), web views $(controllers)"
  fi
  # The first program made 4 environments; the fifth is the new program's.
  if awk '/^browser-exited$/{b = 1} /^environment-refused/{r = 1} /^environment /{if (++e == 5) {ok = b; exit}} END {exit !(ok && !r)}' "$log"; then
    ok "retry: started again once the engine let go of its data folder"
  else
    bad "retry before the engine let go" "$(grep -E '^(browser-exited|environment)' "$log" | tr '\n' ';')"
  fi
  answer_box Escape
  no_box() { ! box_shown; }
  if wait_for 30 no_box; then ok "quit: the started-again program ends"; else bad "quit" "the box is still shown"; fi
else
  bad "a browser process that keeps failing" "no message box within 90 s: $(tail -3 "$log" 2>/dev/null | tr '\n' ';') $(head -c 300 "$failing/err")"
fi
# A host that never gives up never ends either.
wait_for 30 gone || kill "$parvo" 2>/dev/null
wait "$parvo" 2>/dev/null
if grep -q '^the page engine stopped: ' "$failing/err"; then
  ok "the reason on standard error: $(grep -m1 '^the page engine stopped: ' "$failing/err")"
else
  bad "the reason on standard error" "$(head -c 300 "$failing/err")"
fi

{
  echo "request $origin/index.html"
  call 1
  echo "fail browser"
} >"$work/scenario4.txt"
log=$work/standin4.log
start_parvo "engine not made again" "$build/standin/WebView2Loader.dll" PARVO_STANDIN_CONTROLLERS=1 \
  "PARVO_STANDIN_LOG=$(winpath "$log")" "PARVO_STANDIN_SCRIPT=$(winpath "$work/scenario4.txt")"
not_again=$run
if wait_for 90 box_shown; then
  if [[ $(controllers) -eq 2 ]] && logged controller-failed; then
    ok "a web view that cannot be made again: one try, then a message box"
  else
    bad "a web view that cannot be made again" "$(controllers) tries"
  fi
  answer_box Escape
  if wait_for 30 gone; then
    wait "$parvo"
    rc=$?
    if [[ $rc -eq 0 ]]; then ok "quit from the message box ends the program"; else bad "quit from the message box" "exit $rc"; fi
    references_back "engine that cannot be made again" "$log"
  else
    bad "quit from the message box" "still running 30 s later"
  fi
else
  bad "a web view that cannot be made again" "no message box within 90 s: $(tail -3 "$log" 2>/dev/null | tr '\n' ';') $(head -c 300 "$not_again/err")"
  kill "$parvo" 2>/dev/null
fi

# The app's page that cannot be shown counts as a lost engine: brought back
# within the same budget, then the message box. NAME SCENARIO-STEP CHECK.
page_lost() {
  local name=$1 step=$2 expected=$3
  {
    echo "request $origin/index.html"
    call 1
    echo "$step"
    [[ $step == "refuse navigate" ]] && echo "fail browser" || echo "fail render"
  } >"$work/scenario-$name.txt"
  log=$work/standin-$name.log
  start_parvo "$name" "$build/standin/WebView2Loader.dll" \
    "PARVO_STANDIN_LOG=$(winpath "$log")" "PARVO_STANDIN_SCRIPT=$(winpath "$work/scenario-$name.txt")"
  local this=$run got
  if wait_for 90 box_shown; then
    got=$(awk '/^failed /{f=1} f && /^controller parent/{c++} f && /^navigate-refused /{r++} f && /^navigation-completed .* failed$/{l++} END {print c+0, r+0, l+0}' "$log")
    if [[ $got == "$expected" ]]; then
      ok "$name: brought back 3 times, then the message box"
    else
      bad "$name" "web views, refused navigations, failed loads: $got (expected $expected)"
    fi
    answer_box Escape
    if wait_for 30 gone; then
      references_back "$name" "$log"
    else
      bad "$name: quit" "still running 30 s later"
    fi
  else
    bad "$name" "no message box within 90 s: $(tail -3 "$log" 2>/dev/null | tr '\n' ';') $(head -c 300 "$this/err")"
    kill "$parvo" 2>/dev/null
  fi
}
page_lost "navigation refused" "refuse navigate" "3 3 0"
page_lost "page not loaded" "refuse load" "0 0 3"

# The stand-in lacks some of the SDK's methods: a host that calls one would
# fail on the runtime.
for f in "$work"/standin*.log; do
  missing=$(grep '^unimplemented ' "$f" | sort | uniq -c | head -5 | tr '\n' ';')
  if [[ -z $missing ]]; then
    ok "$(basename "$f"): only methods the stand-in implements were called"
  else
    bad "$(basename "$f")" "unimplemented: $missing"
  fi
done
finish
