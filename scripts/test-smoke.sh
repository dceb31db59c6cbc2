#!/usr/bin/env bash
# The real window under Xvfb and openbox, with a fixture profile: title, size,
# centring, minimum size, no frame, a command from the page reaching the
# backend, the tool list on screen (read back by OCR), the configuration
# dialogs of four tools opened many times with their scrolling body read back,
# the settings dialog, both themes, a harness start that waits for its server
# while the window stays live, closing; and a start without a display.
# Writes its counts to $PARVO_RESULTS/smoke (scripts/counts.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${PARVO_BUILD_DIR:-$root/build}
program=${PARVO_SMOKE_PROGRAM:-$build/parvo}  # the program under test
results=${PARVO_RESULTS:-$build/results}
artifacts=$build/artifacts
mkdir -p "$results" "$artifacts"
passed=0
failed=0

ok() { echo "ok   $1"; passed=$((passed + 1)); }
bad() { echo "FAIL $1${2:+: $2}"; failed=$((failed + 1)); }
finish() {
  PARVO_RESULTS=$results write_counts smoke "$passed" "$failed" 0
  echo "smoke: $passed passed, $failed failed, 0 skipped"
  [[ $failed -eq 0 ]]
  exit
}

# shellcheck source=wait-for.sh
source "$root/scripts/wait-for.sh"
# shellcheck source=counts.sh
source "$root/scripts/counts.sh"

if [[ ! -x $program || ! -x $build/fake ]]; then
  bad "build" "$program and $build/fake are needed"
  finish
fi

work=$(mktemp -d /tmp/parvo-smoke.XXXXXX)
pids=()
cleanup() {
  local p
  # The harness stand-in outlives the program, as the real server does.
  [[ -s $work/harness-up.pid ]] && kill "$(cat "$work/harness-up.pid")" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# The fixture profile and a PATH of fakes.
mkdir -p "$work"/{home,local,roaming,temp,bin}
# claude is installed and set to the relay; codex, gemini and dsh are
# installed and not set up; the rest are missing. The versions avoid 0, which
# the page's monospace font draws with a dot that OCR misreads.
for tool in claude codex gemini dsh; do cp "$build/fake" "$work/bin/$tool"; done
printf '{"args": ["--version"], "stdout": "2.1.5 (Claude Code)\\n"}' >"$work/bin/claude.fake"
printf '{"args": ["--version"], "stdout": "codex-cli 1.4.3\\n"}' >"$work/bin/codex.fake"
printf '{"args": ["--version"], "stdout": "1.9.2\\n"}' >"$work/bin/gemini.fake"
printf '{"args": ["--version"], "stdout": "dsh 1.2.4\\n"}' >"$work/bin/dsh.fake"
# cmd runs the version probes, and "dsh web" for the harness start: that one
# is a stand-in server that opens its port once told to (see the harness
# check below), never sooner than 5 s after it started.
cp "$build/fake" "$work/bin/cmd-fake"
cat >"$work/bin/cmd-fake.fake" <<'EOF'
{"cases": [{"args": ["/C", "claude --version"], "stdout": "2.1.5 (Claude Code)\n"},
           {"args": ["/C", "codex --version"], "stdout": "codex-cli 1.4.3\n"},
           {"args": ["/C", "gemini --version"], "stdout": "1.9.2\n"},
           {"args": ["/C", "dsh --version"], "stdout": "dsh 1.2.4\n"}]}
EOF
cat >"$work/harness.mjs" <<'EOF'
import { existsSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
const [go, up] = process.argv.slice(2);
writeFileSync(`${up}.pid`, String(process.pid));
const start = Date.now();
const wait = setInterval(() => {
  if (Date.now() - start < 5000 || !existsSync(go)) return;
  clearInterval(wait);
  createServer((_, res) => res.end("harness")).listen(3080, "127.0.0.1", () => writeFileSync(up, ""));
}, 100);
EOF
cat >"$work/bin/cmd" <<EOF
#!/bin/sh
if [ "\$*" = "/D /S /C dsh web" ]; then exec node "$work/harness.mjs" "$work/harness-go" "$work/harness-up"; fi
exec "$work/bin/cmd-fake" "\$@"
EOF
chmod +x "$work/bin/cmd"
# tasklist lists the stand-in server while it runs, as Windows' lists the
# server Parvo started (the stand-in runs in place of that cmd).
cat >"$work/bin/tasklist" <<EOF
#!/bin/sh
pid=\$(cat "$work/harness-up.pid" 2>/dev/null)
if [ -n "\$pid" ] && kill -0 "\$pid" 2>/dev/null; then
  printf '"cmd.exe","%s","Console","1","4,120 K"\r\n' "\$pid"
else
  printf 'INFO: No tasks are running which match the specified criteria.\r\n'
fi
EOF
chmod +x "$work/bin/tasklist"
# Folders and pages are opened through xdg-open: a fake that records them,
# whatever it is asked to open.
cp "$build/fake" "$work/bin/xdg-open"
printf '{"any": true}' >"$work/bin/xdg-open.fake"
relay=$(node -p 'require("./settings/parvo.json").relay.primary.endpoints[0]')
mkdir -p "$work/home/.claude"
printf '{"env": {"ANTHROPIC_BASE_URL": "%s"}}\n' "$relay" >"$work/home/.claude/settings.json"
# The window's data and cache folders as an earlier start left them, open to
# every local user: the start must make them the user's alone.
data_dir=$work/home/.local/share/com.pvtolvy.desktop
cache_dir=$work/home/.cache/com.pvtolvy.desktop
mkdir -p "$data_dir/storage" "$cache_dir"
printf 'sealed' >"$data_dir/storage/keys.db"
chmod 0755 "$data_dir" "$data_dir/storage" "$cache_dir"
chmod 0644 "$data_dir/storage/keys.db"
profile=(env -i
  HOME="$work/home" USERPROFILE="$work/home" LOCALAPPDATA="$work/local" APPDATA="$work/roaming"
  TEMP="$work/temp" TMP="$work/temp" TMPDIR="$work/temp" PATH="$work/bin:/usr/bin:/bin"
  LANG=C.UTF-8)

# Without a display: a report, a failure exit code, no window.
"${profile[@]}" "$program" >"$work/nodisplay.out" 2>"$work/nodisplay.err" </dev/null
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
# What the display, the window manager and the window said, for a failure.
logs() {
  local f
  for f in xvfb.log openbox.log xdotool.err parvo.err; do
    [[ -s $work/$f ]] && printf '\n--- %s (last 40 lines):\n%s' "$f" "$(tail -40 "$work/$f")"
  done
}
if ! wait_for 20 test -s "$work/display"; then
  bad "Xvfb" "did not start$(logs)"
  finish
fi
export DISPLAY=:$(head -1 "$work/display")
# The display number is written before the server takes clients.
if ! wait_for 20 xdpyinfo >/dev/null 2>&1; then
  bad "Xvfb" "display $DISPLAY does not answer$(logs)"
  finish
fi
openbox >"$work/openbox.log" 2>&1 &
openbox=$!
pids+=($openbox)
wm_state() {  # for a failure that needs the window manager
  if kill -0 "$openbox" 2>/dev/null; then echo "openbox is running"; else echo "openbox has ended"; fi
}
wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || bad "openbox" "did not start$(logs)"

"${profile[@]}" DISPLAY="$DISPLAY" "$program" >"$work/parvo.out" 2>"$work/parvo.err" &
parvo=$!
pids+=($parvo)

# A search ends with BadWindow when a window goes away while it looks (the
# window's own start makes and drops some): so search again until found.
find_window() {
  wid=$(xdotool search --onlyvisible --name '^Parvo$' 2>>"$work/xdotool.err" | head -1)
  [[ -n $wid ]]
}
wid=""
wait_for 30 find_window
if [[ -z $wid ]]; then
  state="the program is running"
  kill -0 "$parvo" 2>/dev/null || { wait "$parvo"; state="the program ended with exit $?"; }
  bad "window titled Parvo" "none within 30 s; $state; windows: $(xdotool search --name . 2>&1 |
    while read -r w; do xdotool getwindowname "$w" 2>&1; done | sort -u | head -20 | tr '\n' '|')$(logs)"
  finish
fi
ok "window titled Parvo"

rights=$(stat -c '%a %n' "$data_dir" "$data_dir/storage" "$data_dir/storage/keys.db" "$cache_dir" 2>&1)
if [[ $(awk '{print $1}' <<<"$rights" | tr '\n' ' ') == "700 700 600 700 " ]]; then
  ok "data and cache folders the user's alone"
else
  bad "data and cache folders" "rights after the start: $(tr '\n' '|' <<<"$rights")"
fi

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

# openbox sets the extents once it manages the window, which under load may
# come after the window is seen.
framed() { extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null); [[ $extents == *=* ]]; }
wait_for 15 framed
if [[ $extents == *"= 0, 0, 0, 0"* ]]; then ok "no frame"; else bad "no frame" "$extents; $(wm_state)$(logs)"; fi

# The page asks for the tool versions at load; the probe of the fake claude
# runs through cmd.
probe_seen() { [[ -f $work/bin/cmd-fake.calls ]] && grep -F '"/C"' "$work/bin/cmd-fake.calls" | grep -qF 'claude --version'; }
if wait_for 30 probe_seen; then
  ok "page command reached the backend (cmd /C \"claude --version\")"
else
  bad "page command reached the backend" "no cmd /C \"claude --version\" call within 30 s"
fi

# The tools page as drawn. The window has an alpha visual and Xvfb no
# compositor, so the window is read directly rather than the screen (where its
# clear parts come out black). It is black until WebKit's first frame, then the
# page loads and the cards fade in: so take shots until OCR reads the cards
# the fixture implies. Several passes (the whole window and each card column,
# as blocks or as sparse text) so that every line is read by two or more.
# The names' second words and the bold titles beside the icons come out
# garbled too often to ask for more than the first word.
expected=(  # a label, then an extended regex on the OCR text without spaces
  "Claude Code" 'Claude'
  "Codex CLI" 'Codex'
  "Gemini CLI" 'Gemini'
  "claude v2.1.5" '[vV]2\.1\.?5'  # the last dot is small enough to be lost
  "codex v1.4.3" '[vV]1\.4\.?3'
  "已接入Velmar中转" '已接入V[A-Za-z]{3,6}中转'
  "已安装，未启用" '已安装[，,]未启用'
  "未安装" '未安装'
)
read_page() {  # shot.png -> ocr.txt
  local half=$((w / 2)) pass
  : >"$work/ocr.txt"
  for pass in "full 300 3" "full 250 11" "0 300 4" "$half 300 11"; do  # where, scale, layout
    set -- $pass
    if [[ $1 == full ]]; then
      convert "$work/shot.png" -colorspace Gray -resize "$2%" "$work/ocr.png"
    else
      convert "$work/shot.png" -crop "${half}x${h}+$1+0" +repage -colorspace Gray -resize "$2%" "$work/ocr.png"
    fi
    OMP_THREAD_LIMIT=1 tesseract "$work/ocr.png" stdout -l chi_sim+eng --psm "$3" >>"$work/ocr.txt" 2>/dev/null
  done
}
missing=()
check_page() {
  local text i
  text=$(tr -d '[:space:]' <"$work/ocr.txt")
  missing=()
  for ((i = 0; i < ${#expected[@]}; i += 2)); do
    grep -qE -- "${expected[i + 1]}" <<<"$text" || missing+=("${expected[i]}")
  done
  ((${#missing[@]} == 0))
}
page_shows_tools() {
  import -window "$wid" "$work/shot.png" 2>/dev/null || return 1
  # One colour throughout: the window before its first frame.
  [[ $(identify -format '%[fx:standard_deviation]' "$work/shot.png" 2>/dev/null) != 0 ]] || return 1
  read_page
  check_page
}
geometry
wait_for 60 page_shows_tools
cp "$work/shot.png" "$artifacts/smoke-window.png" 2>/dev/null
cp "$work/ocr.txt" "$artifacts/smoke-window.txt" 2>/dev/null
if [[ -s $artifacts/smoke-window.png ]]; then ok "screenshot $artifacts/smoke-window.png"; else bad "screenshot"; fi
if [[ -s $artifacts/smoke-window.txt ]] && ((${#missing[@]} == 0)); then
  ok "tools page shows the fixture's tools (OCR text in $artifacts/smoke-window.txt)"
else
  bad "tools page shows the fixture's tools" "not read within 60 s: ${missing[*]:-no OCR text}"
fi

# ---- Dialogs in the real window -------------------------------------------
# The points are the page's layout at 1160 x 680 (the same in Chromium's
# browser tests): the cards of claude, codex, gemini and dsh are the first two
# rows. Each dialog is checked to be drawn by reading its own texts back by
# OCR, and kept as a screenshot.
dialog_shot() { import -window "$wid" "$work/shot.png" 2>/dev/null; }
click_at() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
ocr_crop() {  # WxH+X+Y -> text without spaces on stdout
  convert "$work/shot.png" -crop "$1" +repage -colorspace Gray -resize 300% "$work/crop.png"
  # OCR reads dark text on light: turn the dark theme over first.
  if [[ $(convert "$work/crop.png" -format '%[fx:mean<0.5]' info: 2>/dev/null) == 1 ]]; then
    convert "$work/crop.png" -negate -level 20%,80% "$work/crop.png"
  fi
  OMP_THREAD_LIMIT=1 tesseract "$work/crop.png" stdout -l chi_sim+eng --psm 11 2>/dev/null | tr -d '[:space:]'
}
pixel() {  # X Y -> "r g b" of the last shot
  convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info: 2>/dev/null
}
# The top of the configuration dialog's scrolling body, wide enough for the
# Claude dialog (680 px) and the others (500 px): the route tabs, the
# endpoint caption and the key caption stand there and nowhere else (the
# small route caption above them is often misread). Tall enough for the
# DeepSeek Harness dialog, whose status panel grows when a harness already
# answers on its port and pushes those captions down. The header (名称, 版本)
# and footer (配置目录, 仅修改配置) are drawn also when the body stays blank,
# so they prove nothing, and lie outside.
body_crop=700x330+230+115
config_body_drawn() {
  dialog_shot || return 1
  local text
  text=$(ocr_crop "$body_crop")
  grep -q '域名线路' <<<"$text" && grep -qE 'Korvel|官方接口|单独保存' <<<"$text"
}
settings_drawn() {
  dialog_shot || return 1
  local text
  text=$(ocr_crop 420x282+370+199)
  grep -q '设置' <<<"$text" && grep -qE '外观主题|软件更新|检测更新' <<<"$text"
}
dark_at() {  # X Y: the last shot is dark there
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2")"
  [[ -n $b ]] && ((r + g + b < 150))
}
now_dark() { dialog_shot && dark_at 380 470; }
# The backdrop dims the page: a corner of it shows whether a dialog is up.
dialog_shot
page_corner=$(pixel 5 600)
backdrop_up() { dialog_shot && [[ $(pixel 5 600) != "$page_corner" ]]; }
# A click now and then reaches the page only as a hover under load: click
# again while no dialog has come up.
open_dialog() {  # X Y of the card
  local try
  for try in 1 2 3; do
    click_at "$1" "$2"
    wait_for 5 backdrop_up && return 0
  done
  return 1
}
close_config() {
  click_at 5 600  # the backdrop
  wait_for 10 eval '! backdrop_up'
}
open_config() {  # X Y name -> the body read back, or a failure
  open_dialog "$1" "$2" && wait_for 20 config_body_drawn
}

xdotool windowactivate --sync "$wid" >/dev/null 2>&1
# The configuration dialogs of four tools, opened over and over: the body of
# every opening is read back.
cards=("300 211 claude" "861 211 codex" "300 396 gemini" "861 396 dsh")
openings=24
blank=()
for ((i = 0; i < openings; i++)); do
  read -r cx cy name <<<"${cards[i % ${#cards[@]}]}"
  if ! open_config "$cx" "$cy"; then
    blank+=("$i:$name")
    cp "$work/shot.png" "$artifacts/smoke-config-blank-$i-$name.png" 2>/dev/null
  fi
  close_config
done
if ((${#blank[@]} == 0)); then
  ok "configuration dialog bodies drawn in all $openings openings (claude, codex, gemini, dsh)"
else
  bad "configuration dialog bodies drawn" "${#blank[@]} of $openings not read (${blank[*]}; shots in $artifacts)"
fi

open_codex() {  # theme
  if open_config 861 211; then
    cp "$work/shot.png" "$artifacts/smoke-config-dialog-$1.png"
    ok "configuration dialog drawn, its body read back ($1; $artifacts/smoke-config-dialog-$1.png)"
  else
    cp "$work/shot.png" "$artifacts/smoke-config-dialog-$1.png" 2>/dev/null
    bad "configuration dialog drawn ($1)" "its body's texts not read within 20 s"
  fi
}
open_codex light
close_config

click_at 1017 26  # the gear
if wait_for 30 settings_drawn; then
  cp "$work/shot.png" "$artifacts/smoke-settings-light.png"
  ok "settings dialog drawn (light; $artifacts/smoke-settings-light.png)"
  click_at 421 311  # 深色
  if wait_for 15 now_dark && wait_for 10 settings_drawn; then
    cp "$work/shot.png" "$artifacts/smoke-settings-dark.png"
    ok "settings dialog drawn after switching to the dark theme ($artifacts/smoke-settings-dark.png)"
  else
    bad "settings dialog in the dark theme" "not dark or not read within 15 s"
  fi
  click_at 761 224  # its close button
  wait_for 10 eval '! settings_drawn'
else
  bad "settings dialog drawn" "its texts not read within 30 s"
fi

dialog_shot
page_corner=$(pixel 5 600)  # the dark page
open_codex dark
# The endpoint select takes the dark input colour rather than a native light box.
if dark_at 356 255; then
  ok "endpoint select drawn dark in the dark theme"
else
  bad "endpoint select drawn dark in the dark theme" "colour $(pixel 356 255) at its left edge"
fi
close_config

# ---- Nothing behind an open dialog is reached ------------------------------
# WebKitGTK names Shift+Tab "Unidentified" (code "Tab"). From the dialog's
# first control it must go round to the last (启动工具, whose Enter without a
# key only says so), never to the cards behind, where Enter on an 一键安装
# starts an installer. A click on such a button behind the backdrop only
# closes the dialog. An installer would leave its script in TEMP.
scripts_started() { compgen -G "$work/temp/parvo_*" >/dev/null; }
codex_on_top() { dialog_shot && grep -q 'Codex' <<<"$(ocr_crop 420x60+330+25)"; }
asked_for_key() { dialog_shot && grep -q '请先填写密钥' <<<"$(ocr_crop 700x90+230+590)"; }
if ! open_config 861 211; then
  bad "keys stay in an open dialog" "the Codex dialog was not drawn"
else
  xdotool key --delay 100 Tab shift+Tab Return
  if wait_for 10 asked_for_key && codex_on_top && ! scripts_started; then
    ok "Shift+Tab from a dialog's first control goes round to its last, and Enter acts there"
  else
    cp "$work/shot.png" "$artifacts/smoke-dialog-keys.png" 2>/dev/null
    bad "Shift+Tab and Enter stay in the dialog" \
      "no 请先填写密钥 from its 启动工具$(scripts_started && echo '; an installer started')$(codex_on_top || echo '; the Codex dialog is gone') ($artifacts/smoke-dialog-keys.png)"
  fi
  click_at 1078 631  # Qwen Code's 一键安装, behind the backdrop
  if wait_for 10 eval '! backdrop_up' && ! wait_for 3 scripts_started; then
    ok "a click on a card's button behind an open dialog only closes the dialog"
  else
    bad "a click behind an open dialog" "$(scripts_started && echo 'an installer started' || echo 'the dialog stayed')"
  fi
  backdrop_up && close_config
fi

# ---- The harness start, which waits for its server -------------------------
# The stand-in opens its port only when told, at least 5 s after it started.
# Until then the panel must not say it is ready. Meanwhile the window must
# stay live: the starting panel is drawn and another
# command (the dialog's 配置目录, which opens the folder through xdg-open) is
# taken at once, not after the start has answered.
harness_started() { [[ -s $work/harness-up.pid ]]; }
harness_up() { [[ -f $work/harness-up ]]; }
starting_drawn() {
  dialog_shot || return 1
  grep -q '正在启动' <<<"$(ocr_crop "$body_crop")"
}
ready_drawn() {
  dialog_shot || return 1
  grep -qE '已就绪' <<<"$(ocr_crop "$body_crop")"
}
folder_opened() { [[ -f $work/bin/xdg-open.calls ]] && grep -qF '.deepseek-harness' "$work/bin/xdg-open.calls"; }
if ss -ltn 2>/dev/null | grep -q '127.0.0.1:3080 \|\*:3080 \|0.0.0.0:3080 '; then
  bad "harness start" "port 3080 is taken on this machine"
elif ! open_config 861 396; then
  bad "harness start" "the DeepSeek Harness dialog was not drawn"
else
  click_at 580 307  # the key field; a second click in it is harmless if the first was lost
  click_at 580 307
  xdotool type --delay 20 "sk-smoke"
  click_at 769 577  # 启动工具; disabled while it starts, so again only if the first was lost
  wait_for 10 harness_started || click_at 769 577
  if ! wait_for 30 harness_started; then
    cp "$work/shot.png" "$artifacts/smoke-harness-starting.png" 2>/dev/null
    bad "harness start" "dsh web was not started within 30 s"
  else
    # Both within the old 20 s wait of the start: a window held by it meets
    # neither before the start gives up and answers.
    click_at 560 577  # 配置目录: the footer's other button
    if wait_for 12 starting_drawn && ! harness_up; then
      cp "$work/shot.png" "$artifacts/smoke-harness-starting.png"
      ok "starting panel drawn while the server comes up ($artifacts/smoke-harness-starting.png)"
    else
      cp "$work/shot.png" "$artifacts/smoke-harness-starting.png" 2>/dev/null
      bad "starting panel drawn while the server comes up" "not read before the server was told to open"
    fi
    if wait_for 3 folder_opened && ! harness_up; then
      ok "the window takes another command while the start waits"
    else
      bad "the window takes another command while the start waits" "no folder opened before the server came up"
    fi
    # Nothing listens yet: through the start's own 20 s wait and the status
    # reads that follow it, the panel never calls the server ready.
    if wait_for 26 ready_drawn; then
      cp "$work/shot.png" "$artifacts/smoke-harness-shut.png" 2>/dev/null
      bad "a harness whose port is shut is never shown ready" "已就绪 read while nothing listens ($artifacts/smoke-harness-shut.png)"
    elif harness_up; then
      bad "a harness whose port is shut is never shown ready" "the stand-in opened its port untold"
    else
      ok "a harness whose port is shut is not shown ready, past the start's own wait"
    fi
    touch "$work/harness-go"
    if wait_for 30 harness_up && wait_for 40 ready_drawn; then
      cp "$work/shot.png" "$artifacts/smoke-harness-ready.png"
      ok "the panel shows the server ready once its port opens ($artifacts/smoke-harness-ready.png)"
    else
      cp "$work/shot.png" "$artifacts/smoke-harness-ready.png" 2>/dev/null
      bad "harness ready" "the ready panel was not read"
    fi
  fi
  close_config
fi
# ---- What was typed is what is saved ---------------------------------------
# A 40-character key typed 10 ms a key and saved at once: the save carries
# every character, none overtaken by the click.
typed_key=sk-typed-$(printf '%s' 0123456789abcdefghijklmnopqrstuvwxyz | head -c 31)
key_saved() { grep -qF "$typed_key" "$work/home/.codex/auth.json" 2>/dev/null; }
if ! open_config 861 211; then
  bad "typed key saved whole" "the Codex dialog was not drawn"
else
  click_at 580 307  # the key field
  xdotool type --delay 10 "$typed_key"
  click_at 677 574  # 仅修改配置, at once
  if wait_for 20 key_saved; then
    ok "a key typed 10 ms a key and saved at once is saved whole (${#typed_key} characters)"
  else
    bad "typed key saved whole" "auth.json holds: $(grep -o '"OPENAI_API_KEY"[^,}]*' "$work/home/.codex/auth.json" 2>/dev/null || echo nothing)"
  fi
  close_config
fi
# The search field the same way: a query typed 10 ms a key and the first
# card pressed at once opens that query's tool or nothing, never a card that
# the first keys alone left in front, and the field keeps every key.
search_reads() { dialog_shot && grep -qi 'deepseek' <<<"$(ocr_crop 230x34+830+75)"; }
dsh_on_top() { dialog_shot && grep -qi 'DeepSeek' <<<"$(ocr_crop 420x60+330+25)"; }
click_at 945 92  # the search field
xdotool type --delay 10 deepseek
click_at 300 211  # the first card
if wait_for 5 backdrop_up && ! dsh_on_top; then
  cp "$work/shot.png" "$artifacts/smoke-search-click.png" 2>/dev/null
  bad "a card pressed right after a search" "another tool's dialog opened ($artifacts/smoke-search-click.png)"
else
  backdrop_up && close_config
  if wait_for 10 search_reads; then
    ok "a card pressed right after a search opens that search's tool or nothing, and the field keeps every key"
  else
    cp "$work/shot.png" "$artifacts/smoke-search-click.png" 2>/dev/null
    bad "the search field keeps every key" "\"deepseek\" not read in it ($artifacts/smoke-search-click.png)"
  fi
fi
click_at 945 92
xdotool key ctrl+a BackSpace
# ---- end of the dialogs ----------------------------------------------------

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
if wait_for 30 gone; then
  wait "$parvo"
  rc=$?
  if [[ $rc -eq 0 ]]; then ok "closing the window ends the program"; else bad "close" "exit $rc"; fi
else
  bad "close" "still running 30 s after closing; $(wm_state)$(logs)"
fi

# A fake run in a way its plan does not state keeps the run in NAME.unplanned.
unplanned=$(cat "$work"/bin/*.unplanned 2>/dev/null | grep -o '"args":\[[^]]*\]' | head -c 600)
if [[ -z $unplanned ]]; then ok "every fake was run as planned"; else bad "unexpected fake runs" "$unplanned"; fi

finish
