#!/usr/bin/env bash
# Parvo.exe's resources read back from the file, the bundle icons against a
# fresh drawing, and the installer under Wine in a prefix of its own: a silent
# install, the installed program's start, an install over a running Parvo
# that does not close and over two running windows that do, and the
# uninstaller. Usage: windows-installer-checks.sh [BUILD_DIR] (default
# build-windows). Prints one line per check and writes
# "PASSED FAILED" to fd 3 when it is open (scripts/test-windows.sh adds them).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
exe=$build/Parvo.exe
setup=$build/Parvo-0.1.70-setup.exe
passed=0
failed=0

ok() { echo "ok   $1"; passed=$((passed + 1)); }
bad() { echo "FAIL $1${2:+: $2}"; failed=$((failed + 1)); }
check() {  # check NAME COMMAND...: ok when the command succeeds
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then ok "$name"; else bad "$name" "$(head -c 600 <<<"$out")"; fi
}
finish() {
  echo "installer: $passed passed, $failed failed"
  if { true >&3; } 2>/dev/null; then echo "$passed $failed" >&3; fi
  exit
}
# shellcheck source=wait-for.sh
source "$root/scripts/wait-for.sh"

work=$(mktemp -d /tmp/parvo-installer.XXXXXX)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
xvfb=""
cleanup() {
  wineserver -k 2>/dev/null
  [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for f in "$exe" "$setup"; do
  [[ -f $f ]] || { bad "built" "$f is missing"; finish; }
done

# --- The resources, read back from Parvo.exe.
resource() {  # resource TYPE NAME: the raw bytes, language 1033
  wrestool -x --raw --type="$1" --name="$2" --language=1033 "$exe"
}
resource 16 1 >"$work/version.bin"
resource 14 32512 >"$work/group.bin"
resource 24 1 >"$work/manifest.xml"

# The version block: fixed file and product version, then the strings of its
# one string table.
version_block() {  # version_block [FILE]: the block as JSON
  node - "${1:-$work/version.bin}" <<'EOF'
const b = require("fs").readFileSync(process.argv[2]);
const fixed = b.indexOf(Buffer.from([0xbd, 0x04, 0xef, 0xfe]));
const v = (at) => `${b.readUInt16LE(at + 2)}.${b.readUInt16LE(at)}.${b.readUInt16LE(at + 6)}.${b.readUInt16LE(at + 4)}`;
const out = { file: v(fixed + 8), product: v(fixed + 16), strings: {} };
// Each node: length, value length (in UTF-16 units for text), type, key, padding, value.
const text = (at, end) => b.toString("utf16le", at, end).replace(/\0+$/, "");
const align = (at) => (at + 3) & ~3;
function walk(at, end, path) {
  while (at < end) {
    const len = b.readUInt16LE(at), vlen = b.readUInt16LE(at + 2);
    let k = at + 6;
    while (b.readUInt16LE(k)) k += 2;
    const key = text(at + 6, k);
    const value = align(k + 2);
    if (path.length === 2 && path[0] === "StringFileInfo") {
      out.table = path[1];
      out.strings[key] = text(value, value + vlen * 2);
    } else if (key === "StringFileInfo" || path[0] === "StringFileInfo") {
      walk(value, at + len, [...path, key]);
    }
    at = align(at + len);
  }
}
const rootLen = b.readUInt16LE(0), rootValueLen = b.readUInt16LE(2);
walk(align(align(6 + 32) + rootValueLen), rootLen, []);
console.log(JSON.stringify(out));
EOF
}
expected_version='{"file":"0.1.70.0","product":"0.1.70.0","strings":{"CompanyName":"Parvo","FileDescription":"Parvo","FileVersion":"0.1.70","LegalCopyright":"Copyright © 2026 Parvo","ProductName":"Parvo","ProductVersion":"0.1.70"},"table":"040904B0"}'
got=$(version_block 2>&1)
if [[ $got == "$expected_version" ]]; then ok "version block"; else bad "version block" "$got"; fi
wrestool -x --raw --type=16 "$setup" >"$work/setup-version.bin"
got=$(version_block "$work/setup-version.bin" 2>&1)
expected_setup='{"file":"0.1.70.0","product":"0.1.70.0","strings":{"CompanyName":"Parvo","FileDescription":"Parvo 安装程序","FileVersion":"0.1.70","LegalCopyright":"Copyright © 2026 Parvo","ProductName":"Parvo","ProductVersion":"0.1.70"},"table":"080403a8"}'
if [[ $got == "$expected_setup" ]]; then ok "installer's version block"; else bad "installer's version block" "$got"; fi

# The icon group: six 32-bit images, 32, 16, 24, 48, 64 and 256 pixels, in
# that order; its first, the window's 32 x 32 icon, carries 4096 bytes of
# RGBA pixels.
icon_group() {
  node - "$work/group.bin" "$exe" <<'EOF'
const fs = require("fs");
const { execFileSync } = require("child_process");
const g = fs.readFileSync(process.argv[2]);
const entries = [];
for (let i = 0; i < g.readUInt16LE(4); i++) {
  const e = 6 + i * 14;
  entries.push(`${g[e] || 256}x${g[e + 1] || 256}@${g.readUInt16LE(e + 6)}`);
}
const first = String(g.readUInt16LE(6 + 12));
const bmp = execFileSync("wrestool", ["-x", "--raw", "--type=3", `--name=${first}`, "--language=1033", process.argv[3]]);
const width = bmp.readInt32LE(4), height = bmp.readInt32LE(8) / 2, bits = bmp.readUInt16LE(14);
const pixels = width * height * bits / 8;
console.log(`${entries.join(" ")}; first image ${width}x${height}@${bits}, ${pixels} pixel bytes`);
EOF
}
got=$(icon_group 2>&1)
want="32x32@32 16x16@32 24x24@32 48x48@32 64x64@32 256x256@32; first image 32x32@32, 4096 pixel bytes"
if [[ $got == "$want" ]]; then ok "icon group 32512: $want"; else bad "icon group 32512" "$got"; fi
wrestool -l "$exe" >"$work/resources.txt"
group_listed() {
  grep -q '^--type=14 --name=32512 --language=1033 ' "$work/resources.txt" &&
    grep -q '^--type=24 --name=1 --language=1033 ' "$work/resources.txt" &&
    [[ $(grep -c '^--type=24 ' "$work/resources.txt") -eq 1 ]]
}
check "icon group 32512 and one manifest, resource 1, language 1033" group_listed

# The manifest: the Common-Controls 6.0.0.0 dependency for any processor and
# language, and nothing else (no elevation request).
manifest_ok() {
  local m
  m=$(tr -s ' \n' ' ' <"$work/manifest.xml")
  [[ $m == *'<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>'* ]] &&
    [[ $(grep -o '<dependentAssembly>' <<<"$m" | wc -l) -eq 1 ]] &&
    ! grep -qiE 'trustInfo|requestedExecutionLevel|requestedPrivileges|dpiAware|compatibility' <<<"$m"
}
check "manifest: only the Common-Controls 6.0.0.0 dependency" manifest_ok
x86_64-w64-mingw32-objdump -p "$exe" >"$work/headers.txt"
check "GUI subsystem" grep -q 'Subsystem.*(Windows GUI)' "$work/headers.txt"
check "main thread's stack: 1 MiB reserved" grep -qE '^SizeOfStackReserve\s+0*100000$' "$work/headers.txt"
# Windows 10 1607, which WebView2 supports, has no SetProcessDpiAwarenessContext:
# the per-monitor DPI calls are looked up when the program runs.
no_dpi_imports() { ! grep -qE '\s(SetProcessDpiAwarenessContext|GetDpiForWindow|GetSystemMetricsForDpi)$' "$work/headers.txt"; }
check "no static import of the per-monitor DPI calls" no_dpi_imports
# The frameless window's shadow and transparency come from the compositor.
dwm_imports() { grep -qE '\sDwmExtendFrameIntoClientArea$' "$work/headers.txt" && grep -qE '\sDwmEnableBlurBehindWindow$' "$work/headers.txt"; }
check "compositor calls for the shadow and transparency" dwm_imports

# The committed bundle icons are what the drawing gives today.
redrawn() {
  mkdir -p "$work/draw/ui"
  cp -r "$root/ui/scripts" "$root/ui/public" "$work/draw/ui/"
  bash "$work/draw/ui/scripts/draw-images.sh" &&
    diff -r "$root/ui/context/icons" "$work/draw/ui/context/icons"
}
check "bundle icons are the drawing's output" redrawn
bundle_sizes() {
  local icons=$root/ui/context/icons
  [[ $(identify -format '%wx%h' "$icons/32x32.png") == 32x32 &&
    $(identify -format '%wx%h' "$icons/128x128.png") == 128x128 &&
    $(identify -format '%wx%h' "$icons/128x128@2x.png") == 256x256 ]] &&
    mkdir -p "$work/ico/bundle" "$work/ico/exe" "$work/ico/from-exe" &&
    wrestool -x --type=14 --name=32512 "$exe" >"$work/ico/from-exe/icon.ico" &&
    icotool -x -o "$work/ico/bundle" "$icons/icon.ico" &&
    icotool -x -o "$work/ico/exe" "$work/ico/from-exe/icon.ico" &&
    diff -r "$work/ico/bundle" "$work/ico/exe" >/dev/null &&
    grep -q "'ic09' 512x512 32-bit" <<<"$(icns2png -l "$icons/icon.icns")"
}
check "bundle icons: PNG sizes, icon.ico is the executable's icon, icon.icns up to 512" bundle_sizes

# --- The installer, in a prefix of its own: a copy of the suites' finished
# one where there is one (a prefix Wine is still making is no place to judge
# an installer by), else a new one.
if [[ -f ${PARVO_WINE_PRISTINE:-}/.ready ]]; then
  mkdir -p "$WINEPREFIX" && cp -a "$PARVO_WINE_PRISTINE/." "$WINEPREFIX/"
fi
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
win() { wine "$@" </dev/null; }
# The installer, silent, with Wine's own errors kept: a failure then says how
# long it ran and what Wine said (an install that never started ends at once;
# one that waited on a running Parvo took its 10 s).
setups=0
install_silently() {
  setups=$((setups + 1))
  local start=$SECONDS rc
  WINEDEBUG=err+all wine "Z:${setup//\//\\}" /S </dev/null 2>"$work/setup-$setups.err"
  rc=$?
  setup_said="after $((SECONDS - start)) s$(grep -v '^fixme:' "$work/setup-$setups.err" |
    tail -n 3 | tr '\n' ' ' | sed 's/^./; Wine: &/')"
  return $rc
}
win_path() { win cmd /c echo "$1" 2>/dev/null | tr -d '\r'; }
unix_path() { realpath -m "$(winepath -u "$(win_path "$1")" 2>/dev/null)"; }
local_app=$(unix_path '%LOCALAPPDATA%')
win_dir="$(win_path '%LOCALAPPDATA%')\Programs\Parvo"  # as the uninstall entry names it
profile=$(unix_path '%USERPROFILE%')
programs=$(unix_path '%APPDATA%')/Microsoft/Windows/Start\ Menu/Programs
dir=$local_app/Programs/Parvo
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.pvtolvy.desktop'
if [[ ! -d $local_app || ! -d $profile ]]; then
  bad "wine prefix" "LOCALAPPDATA '$local_app', profile '$profile'"
  finish
fi

# The user's data, which neither the installer nor the uninstaller touches.
mkdir -p "$local_app/com.pvtolvy.desktop/EBWebView" "$profile/.claude" "$profile/.parvo"
echo '{"env": {}}' >"$profile/.claude/settings.json"
echo 'https://relay.example' >"$profile/.parvo/relay-override.txt"
echo 'cookie' >"$local_app/com.pvtolvy.desktop/EBWebView/Cookies"
user_files=("$profile/.claude/settings.json" "$profile/.parvo/relay-override.txt"
  "$local_app/com.pvtolvy.desktop/EBWebView/Cookies")
md5sum "${user_files[@]}" >"$work/user-files.md5"
snapshot() {  # the user's folders, without the temporary folders (the uninstaller runs from there)
  (cd "$profile" && find . \( -path ./Temp -o -path ./AppData/Local/Temp \) -prune -o -print | LC_ALL=C sort)
}

install_silently
rc=$?
if [[ $rc -eq 0 ]]; then ok "silent install exits 0"; else bad "silent install" "exit $rc $setup_said"; fi
installed() {
  cmp "$exe" "$dir/Parvo.exe" && cmp "$build/WebView2Loader.dll" "$dir/WebView2Loader.dll" &&
    [[ -f $dir/uninstall.exe ]] &&
    [[ $(cd "$dir" && ls | LC_ALL=C sort | tr '\n' ' ') == "Parvo.exe WebView2Loader.dll uninstall.exe " ]]
}
check "installed under LOCALAPPDATA\\Programs\\Parvo: Parvo.exe, WebView2Loader.dll, uninstall.exe" installed
shortcut() {  # the link holds its target as ANSI or UTF-16 text
  local text
  text=$(strings -a "$programs/Parvo.lnk"; strings -a -el "$programs/Parvo.lnk") &&
    grep -qiF 'AppData\Local\Programs\Parvo\Parvo.exe' <<<"$text"
}
check "Start-menu shortcut to the installed Parvo.exe" shortcut
win reg query "$key" >"$work/key.txt" 2>&1
uninstall_entry() {
  local t
  t=$(tr -d '\r' <"$work/key.txt")
  grep -qE '^ +DisplayName +REG_SZ +Parvo$' <<<"$t" &&
    grep -qE '^ +DisplayVersion +REG_SZ +0\.1\.70$' <<<"$t" &&
    grep -qE '^ +UninstallString +REG_SZ +"C:\\users\\[^\\]+\\AppData\\Local\\Programs\\Parvo\\uninstall\.exe"$' <<<"$t"
}
check "uninstall entry in HKCU ...\\Uninstall\\com.pvtolvy.desktop" uninstall_entry

# The installed program starts; Wine has no WebView2 runtime.
win "$win_dir\\Parvo.exe" >"$work/run.out" 2>"$work/run.err"
rc=$?
if [[ $rc -ne 0 ]] && grep -q '^Failed to setup app: ' "$work/run.err"; then
  ok "installed Parvo.exe: exit $rc with \"Failed to setup app: \""
else
  bad "installed Parvo.exe" "exit $rc, stderr: $(head -c 300 "$work/run.err")"
fi

# Over a Parvo that is running and does not close, the install stops with
# its "aborted" code and leaves the running program's file as it was.
cp "$build/fake.exe" "$dir/Parvo.exe"
echo '{"args": [], "sleep_ms": 600000}' >"$dir/Parvo.fake"
wine "$win_dir\\Parvo.exe" </dev/null >/dev/null 2>&1 &
running=$!
if wait_for 120 test -s "$dir/Parvo.calls"; then
  install_silently
  rc=$?
  if [[ $rc -eq 2 ]] && cmp -s "$build/fake.exe" "$dir/Parvo.exe"; then
    ok "install over a running Parvo refuses (exit 2) and leaves it"
  else
    bad "install over a running Parvo" "exit $rc $setup_said; Parvo.exe $(cmp -s "$build/fake.exe" "$dir/Parvo.exe" && echo kept || echo replaced); the stand-in $(kill -0 "$running" 2>/dev/null && echo "still runs" || echo "had ended")"
  fi
else
  bad "install over a running Parvo" "the stand-in did not start"
fi
win taskkill /F /IM Parvo.exe >/dev/null 2>&1
wait "$running" 2>/dev/null
rm -f "$dir/Parvo.fake" "$dir/Parvo.calls"
install_silently
rc=$?
if [[ $rc -eq 0 ]] && installed >/dev/null 2>&1; then
  ok "install again once it has ended"
else
  bad "install again once it has ended" "exit $rc $setup_said"
fi

# Over two running windows, which close when asked: every one is asked, the
# install waits for each and replaces the files. The windows are the real
# Parvo.exe with the tests' stand-in engine, on a display of their own.
standin=$build/standin/WebView2Loader.dll
if [[ -f $standin ]]; then
  exec 4>"$work/display"
  Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  exec 4>&-
  wait_for 20 test -s "$work/display"
  # Wine's processes keep the display they started with: the prefix's are
  # started anew on this one.
  wineserver -k 2>/dev/null
  export DISPLAY=:$(head -1 "$work/display")
  cp "$exe" "$dir/Parvo.exe"
  cp "$standin" "$dir/WebView2Loader.dll"
  running=()
  for i in 1 2; do
    : >"$work/window$i.log"
    PARVO_STANDIN_LOG="Z:${work//\//\\}\\window$i.log" wine "$win_dir\\Parvo.exe" </dev/null >"$work/window$i.out" 2>&1 &
    running+=($!)
  done
  windows_up() { grep -q '^controller parent' "$work/window1.log" && grep -q '^controller parent' "$work/window2.log"; }
  if wait_for 120 windows_up; then
    install_silently
    rc=$?
    both_ended() { ! kill -0 "${running[0]}" 2>/dev/null && ! kill -0 "${running[1]}" 2>/dev/null; }
    if [[ $rc -eq 0 ]] && installed >/dev/null 2>&1 && wait_for 30 both_ended; then
      ok "install over two running windows: both closed, the files replaced"
    else
      bad "install over two running windows" "exit $rc $setup_said; Parvo.exe $(cmp -s "$exe" "$dir/Parvo.exe" && echo is || echo "is not") the built one; loader $(cmp -s "$build/WebView2Loader.dll" "$dir/WebView2Loader.dll" && echo replaced || echo "not replaced"); still running: $(for p in "${running[@]}"; do kill -0 "$p" 2>/dev/null && echo -n "$p "; done)"
    fi
  else
    bad "install over two running windows" "the windows did not come up: $(tail -n 2 "$work/window1.out" "$work/window2.out" | tr '\n' ' ')"
  fi
  win taskkill /F /IM Parvo.exe >/dev/null 2>&1
  for p in "${running[@]}"; do wait "$p" 2>/dev/null; done
  wineserver -k 2>/dev/null
  unset DISPLAY
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=""
  win "Z:${setup//\//\\}" /S >/dev/null 2>&1
else
  bad "install over two running windows" "$standin is missing"
fi

# The uninstaller, as the entry starts it: it copies itself away and runs on,
# so wait for its work to be done. A file of the user's beside the program stays.
echo 'mine' >"$dir/notes.txt"
snapshot >"$work/before.txt"
win "$win_dir\\uninstall.exe" /S
uninstalled() {
  [[ ! -e $dir/uninstall.exe && ! -e $dir/Parvo.exe ]] && ! win reg query "$key" >/dev/null 2>&1
}
if wait_for 120 uninstalled; then
  ok "uninstaller removes the files and the uninstall entry"
else
  bad "uninstaller" "left: $(ls "$dir" 2>&1 | tr '\n' ' '); $(win reg query "$key" 2>&1 | head -c 200)"
fi
left_alone() {
  [[ $(ls "$dir") == notes.txt ]] &&
    diff <(snapshot) <(grep -vxF -e ./AppData/Local/Programs/Parvo/Parvo.exe \
      -e ./AppData/Local/Programs/Parvo/WebView2Loader.dll -e ./AppData/Local/Programs/Parvo/uninstall.exe \
      -e "./AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Parvo.lnk" "$work/before.txt") &&
    md5sum --quiet -c "$work/user-files.md5"
}
check "uninstall removes only what it installed: the user's file, the profile and the window's data stay" left_alone

finish
