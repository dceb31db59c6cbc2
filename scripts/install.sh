#!/usr/bin/env bash
# Installs what is missing: Debian packages, PowerShell, then the page's npm packages.
# Quiet and quick when everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(grep -v '^#' scripts/packages.txt | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  # node and npm may come from outside Debian; accept the commands.
  case "$p" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# PowerShell (the .NET global tool, from NuGet), for the tests that run the
# generated installers' checks; Wine has no PowerShell.
pwsh_dir=build-tools/powershell
if [[ ! -x $pwsh_dir/pwsh ]] && command -v dotnet >/dev/null; then
  mkdir -p "$pwsh_dir"
  dotnet tool install PowerShell --version 7.6.9 --tool-path "$pwsh_dir" >/dev/null ||
    echo "installing PowerShell failed" >&2
fi

if [[ -f ui/package.json ]]; then
  stamp=ui/node_modules/.package-lock.json
  if [[ ! -f $stamp || ui/package-lock.json -nt $stamp ]]; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
