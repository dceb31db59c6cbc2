#!/usr/bin/env bash
# Cross-builds the libraries the windows build needs and Debian ships only for
# Linux: yaml-cpp and brotli (from their Debian source packages), googletest
# (from the source Debian ships in /usr/src/googletest), installs the
# header-only json library from the system headers, and restores the WebView2
# SDK from NuGet with the dotnet client, checked against its pinned SHA-512.
# Everything lands in DEPS/prefix; a library already there is not built again.
# Usage: windows-deps.sh DEPS_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
jobs=${PARVO_JOBS:-$(nproc)}
mkdir -p "$prefix"

cross_cmake() {  # cross_cmake SOURCE BUILD [options]: configure, build, install into the prefix
  local src=$1 build=$2; shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 &&
    cmake --build "$build" -j"$jobs" >>"$build.log" 2>&1 &&
    cmake --install "$build" >>"$build.log" 2>&1 ||
    { tail -40 "$build.log"; return 1; }
}

# apt-get source needs a deb-src entry for the archive the binaries come from.
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local list=/etc/apt/sources.list.d/debian.sources
  [[ -f $list ]] || { echo "no deb-src entry and no $list to copy one from" >&2; return 1; }
  sed 's/^Types: deb$/Types: deb-src/' "$list" >/etc/apt/sources.list.d/parvo-deb-src.sources
  apt-get update -qq
}

if [[ ! -f $prefix/include/nlohmann/json.hpp ]]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi

debian_source() {  # debian_source PACKAGE: unpacks its source package, prints the folder
  local name=$1
  ensure_deb_src >&2
  rm -rf "$deps/$name-src" && mkdir -p "$deps/$name-src"
  # The security archive serves no sources here: fall back to the release's.
  (cd "$deps/$name-src" && { apt-get source -qq "$name" >source.log 2>&1 ||
    apt-get source -qq "$name/$(. /etc/os-release && echo "$VERSION_CODENAME")" >>source.log 2>&1; }) ||
    { tail -20 "$deps/$name-src/source.log" >&2; return 1; }
  find "$deps/$name-src" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -1
}

if [[ ! -f $prefix/lib/libyaml-cpp.a ]]; then
  echo "cross-building yaml-cpp"
  src=$(debian_source yaml-cpp) || exit 1
  cross_cmake "$src" "$deps/yaml-cpp-build" -DYAML_CPP_BUILD_TESTS=OFF \
    -DYAML_CPP_BUILD_TOOLS=OFF -DYAML_CPP_BUILD_CONTRIB=OFF -DYAML_BUILD_SHARED_LIBS=OFF
fi

# The page's asset table is Brotli-compressed; the host decodes it, so only
# the decoder's static libraries are built.
if [[ ! -f $prefix/include/brotli/decode.h ]]; then
  echo "cross-building brotli's decoder"
  src=$(debian_source brotli) || exit 1
  b=$deps/brotli-build
  { cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_SHARED_LIBS=OFF -DBROTLI_DISABLE_TESTS=ON &&
    cmake --build "$b" -j"$jobs" --target brotlicommon-static brotlidec-static; } >"$b.log" 2>&1 ||
    { tail -40 "$b.log"; exit 1; }
  mkdir -p "$prefix/include/brotli" "$prefix/lib"
  cp "$src"/c/include/brotli/*.h "$prefix/include/brotli/"
  cp "$b"/libbrotlicommon-static.a "$b"/libbrotlidec-static.a "$prefix/lib/"
fi

if [[ ! -f $prefix/lib/libgtest.a ]]; then
  echo "cross-building googletest"
  [[ -f /usr/src/googletest/CMakeLists.txt ]] ||
    { echo "googletest sources missing (Debian package googletest)" >&2; exit 1; }
  cross_cmake /usr/src/googletest "$deps/googletest-build" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
fi

# The WebView2 SDK: its headers and the x64 loader DLL that ships beside
# Parvo.exe. The package is pinned by version and by the SHA-512 of the
# .nupkg; a package with another digest is refused.
webview2_version=1.0.3719.77
webview2_sha512=Cpq7EGgijiCN0lg1RlTZuZcRkzyo/USU9cEJMSPh6FG4PLjmTEpJ5NKuJqQ06ONnVVARCcTLf31IjjhFJUrApw==
webview2_stamp=$prefix/share/webview2/version
if [[ $(cat "$webview2_stamp" 2>/dev/null) != "$webview2_version $webview2_sha512" ]]; then
  echo "restoring the WebView2 SDK $webview2_version"
  command -v dotnet >/dev/null || { echo "dotnet is needed to restore the WebView2 SDK" >&2; exit 1; }
  restore=$deps/webview2-restore
  rm -rf "$restore" && mkdir -p "$restore"
  # A project that only restores: nothing is built from it.
  cat >"$restore/restore.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>net10.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Microsoft.Web.WebView2" Version="$webview2_version" />
  </ItemGroup>
</Project>
EOF
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$restore/restore.csproj" --packages "$restore/packages" \
    >"$restore/restore.log" 2>&1 || { tail -20 "$restore/restore.log"; exit 1; }
  package=$restore/packages/microsoft.web.webview2/$webview2_version
  nupkg=$package/microsoft.web.webview2.$webview2_version.nupkg
  digest=$(openssl dgst -sha512 -binary "$nupkg" 2>/dev/null | base64 -w0)
  recorded=$(cat "$nupkg.sha512" 2>/dev/null)
  if [[ $digest != "$webview2_sha512" || $recorded != "$webview2_sha512" ]]; then
    echo "the WebView2 package $webview2_version has SHA-512 ${digest:-(none)}, not the pinned $webview2_sha512" >&2
    exit 1
  fi
  mkdir -p "$prefix/include/webview2" "$prefix/bin" "$(dirname "$webview2_stamp")"
  cp "$package/build/native/include/WebView2.h" "$prefix/include/webview2/"
  cp "$package/build/native/x64/WebView2Loader.dll" "$prefix/bin/"
  # The runtime version this SDK targets, for the environment options (the
  # SDK's own options header needs a library mingw does not have).
  target=$(tr -d '\r' <"$package/build/native/include/WebView2EnvironmentOptions.h" |
    sed -n 's/^#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L"\(.*\)"/\1/p')
  [[ -n $target ]] || { echo "no target version in the WebView2 SDK" >&2; exit 1; }
  printf '#pragma once\n#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L"%s"\n' "$target" \
    >"$prefix/include/webview2/WebView2TargetVersion.h"
  # WebView2.h asks for EventToken.h; mingw ships it in lower case.
  printf '#pragma once\n#include <eventtoken.h>\n' >"$prefix/include/webview2/EventToken.h"
  echo "$webview2_version $webview2_sha512" >"$webview2_stamp"
fi
