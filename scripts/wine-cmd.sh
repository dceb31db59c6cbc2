#!/usr/bin/env bash
# Puts Wine 10's cmd.exe into a Wine prefix's system32. Wine 8's cmd runs
# both sides of "&&" and "||" whatever the exit code, so the generated
# scripts' checks cannot be seen failing under it; Wine 10's honours them
# and runs under Wine 8. It comes from Debian trixie's libwine package,
# fetched with apt-get download through a sources list of our own (the
# archive and key of the system's own list, suite trixie) that leaves the
# system's apt state alone. The .deb and the cmd.exe are cached in CACHE_DIR.
# The prefix must load it as native: WINEDLLOVERRIDES or the prefix's
# DllOverrides key with cmd.exe=native.
# Usage: wine-cmd.sh CACHE_DIR PREFIX_SYSTEM32
set -euo pipefail
cache=$(mkdir -p "$1" && cd "$1" && pwd)
system32=$2
suite=trixie
cmd=$cache/cmd.exe

fetch() {
  local apt=$cache/apt
  rm -rf "$apt" && mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts"
  : >"$apt/status"
  # The archive and key that the system's list names for its main suite.
  local list uri key
  for list in /etc/apt/sources.list.d/debian.sources; do
    [[ -f $list ]] || continue
    uri=$(awk '/^URIs:/ {print $2; exit}' "$list")
    key=$(awk '/^Signed-By:/ {print $2; exit}' "$list")
  done
  if [[ -z ${uri:-} && -f /etc/apt/sources.list ]]; then
    uri=$(awk '$1 == "deb" && $2 !~ /^\[/ {print $2; exit}' /etc/apt/sources.list)
  fi
  [[ -n ${uri:-} ]] || { echo "wine-cmd: no Debian archive in the system's sources" >&2; return 1; }
  key=${key:-/usr/share/keyrings/debian-archive-keyring.gpg}
  echo "deb [arch=amd64 signed-by=$key] $uri $suite main" >"$apt/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status"
    -o "Dir::Cache=$apt" -o "Dir::Cache::archives=$apt/archives"
    -o "APT::Architecture=amd64" -o "APT::Architectures=amd64" -o "Acquire::Languages=none"
    -o "Debug::NoLocking=1")
  apt-get "${opts[@]}" -qq update >"$cache/apt.log" 2>&1 ||
    { tail -20 "$cache/apt.log" >&2; return 1; }
  rm -f "$cache"/libwine_*.deb
  (cd "$cache" && apt-get "${opts[@]}" -qq download libwine:amd64 >>"$cache/apt.log" 2>&1) ||
    { tail -20 "$cache/apt.log" >&2; return 1; }
  rm -rf "$apt"
}

if [[ ! -f $cmd ]]; then
  deb=$(ls "$cache"/libwine_*_amd64.deb 2>/dev/null | head -1 || true)
  if [[ -z $deb ]]; then
    echo "fetching Wine's cmd.exe from Debian $suite"
    fetch
    deb=$(ls "$cache"/libwine_*_amd64.deb | head -1)
  fi
  rm -rf "$cache/x"
  dpkg-deb -x "$deb" "$cache/x"
  found=$(find "$cache/x" -path '*/x86_64-windows/cmd.exe' | head -1)
  [[ -n $found ]] || { echo "wine-cmd: no cmd.exe in $deb" >&2; exit 1; }
  cp "$found" "$cmd.part"
  # Wine marks its own programs "Wine builtin DLL" at offset 0x40 and loads
  # its own copy in place of a file so marked; without the mark, and with
  # cmd.exe set to native in the prefix, Wine 8 runs this one.
  [[ $(dd if="$cmd.part" bs=1 skip=64 count=16 2>/dev/null) == "Wine builtin DLL" ]] &&
    head -c 16 /dev/zero | dd of="$cmd.part" bs=1 seek=64 conv=notrunc 2>/dev/null
  mv "$cmd.part" "$cmd"
  rm -rf "$cache/x"
fi

mkdir -p "$system32"
cmp -s "$cmd" "$system32/cmd.exe" || cp "$cmd" "$system32/cmd.exe"
