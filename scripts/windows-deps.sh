#!/usr/bin/env bash
# Cross-builds the libraries the windows build needs and Debian ships only for
# Linux: yaml-cpp (from its Debian source package), googletest (from the source
# Debian ships in /usr/src/googletest), and installs the header-only json
# library from the system headers. Everything lands in DEPS/prefix; a library
# already there is not built again. Usage: windows-deps.sh DEPS_DIR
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

if [[ ! -f $prefix/lib/libyaml-cpp.a ]]; then
  echo "cross-building yaml-cpp"
  ensure_deb_src
  rm -rf "$deps/yaml-cpp-src" && mkdir -p "$deps/yaml-cpp-src"
  (cd "$deps/yaml-cpp-src" && apt-get source -qq yaml-cpp >source.log 2>&1) ||
    { tail -20 "$deps/yaml-cpp-src/source.log"; exit 1; }
  src=$(find "$deps/yaml-cpp-src" -mindepth 1 -maxdepth 1 -type d -name 'yaml-cpp-*' | head -1)
  cross_cmake "$src" "$deps/yaml-cpp-build" -DYAML_CPP_BUILD_TESTS=OFF \
    -DYAML_CPP_BUILD_TOOLS=OFF -DYAML_CPP_BUILD_CONTRIB=OFF -DYAML_BUILD_SHARED_LIBS=OFF
fi

if [[ ! -f $prefix/lib/libgtest.a ]]; then
  echo "cross-building googletest"
  [[ -f /usr/src/googletest/CMakeLists.txt ]] ||
    { echo "googletest sources missing (Debian package googletest)" >&2; exit 1; }
  cross_cmake /usr/src/googletest "$deps/googletest-build" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
fi
