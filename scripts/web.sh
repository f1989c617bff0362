#!/usr/bin/env bash
# The WebAssembly build: the page (build-web/page/) and the capture tool for
# node (build-web/solventia4-capture.js). Sourced by run.sh and test.sh after
# setup.sh; run on its own it builds both.
#
# libxmp and libjpeg-turbo are not in Debian for WebAssembly: they are built
# here from Debian's own source packages into build-web/deps/, once, and kept
# there for later builds. Emscripten's ports are not used: they download.
set -euo pipefail

ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
WEB_BUILD_DIR="${WEB_BUILD_DIR:-$ROOT/build-web}"
WEB_DEPS_DIR="$WEB_BUILD_DIR/deps"
WEB_PREFIX="$WEB_DEPS_DIR/prefix"
WEB_JOBS="${JOBS:-$(nproc)}"

# The apt sources entry for Debian's source packages, in a file of its own.
WEB_SOURCES_FILE=/etc/apt/sources.list.d/solventia4-deb-src.sources

# Debian's emscripten links with Debian's shared node modules (acorn).
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "This needs root and there is no sudo: $*" >&2
    return 1
  fi
}

# node, with the flag its own fetch needs switched off where it has one:
# emscripten 3.1.6's output takes a fetch for a browser and fails in node.
web_node() {
  local node
  node="$(command -v node)"
  if "$node" --no-experimental-fetch -e 0 2>/dev/null; then
    echo "$node --no-experimental-fetch"
  else
    echo "$node"
  fi
}

install_web_packages() {
  install_packages "${WEB_PACKAGES[@]}"
  # Debian's npm only when there is no npm at all: a node from elsewhere
  # brings its own, and Debian's would fight it over the nodejs package.
  command -v npm >/dev/null || install_packages npm
}

# The deb-src entry for the release's main component, then the index.
web_add_source_entry() {
  if [ ! -f "$WEB_SOURCES_FILE" ]; then
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    echo "Adding $WEB_SOURCES_FILE (Debian source packages for $codename)"
    as_root tee "$WEB_SOURCES_FILE" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi
}

# Unpacks Debian's source package $1 into $WEB_DEPS_DIR/src and prints the
# folder it went to.
web_unpack_source() {
  local package="$1" dsc
  mkdir -p "$WEB_DEPS_DIR/src"
  dsc=$(ls "$WEB_DEPS_DIR/src/${package}_"*.dsc 2>/dev/null | head -n 1 || true)
  if [ -z "$dsc" ]; then
    if ! (cd "$WEB_DEPS_DIR/src" && apt-get source --download-only -qq "$package" >&2); then
      # The index may be older than the entry (a machine set up before).
      as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
      (cd "$WEB_DEPS_DIR/src" && apt-get source --download-only -qq "$package" >&2)
    fi
    dsc=$(ls "$WEB_DEPS_DIR/src/${package}_"*.dsc | head -n 1)
  fi
  local dir="$WEB_DEPS_DIR/src/$package"
  rm -rf "$dir"
  dpkg-source -x "$dsc" "$dir" >&2
  echo "$dir"
}

web_build_deps() {
  local stamp="$WEB_PREFIX/.built"
  if [ -f "$stamp" ] && [ -f "$WEB_PREFIX/lib/libxmp.a" ] && [ -f "$WEB_PREFIX/lib/libjpeg.a" ]; then
    return 0
  fi
  echo "Building libxmp and libjpeg-turbo for WebAssembly from Debian's sources (once)"
  web_add_source_entry
  local emulator src
  emulator="$(web_node)"
  # Same rule as the show's own code: no fused multiply-adds, no value-changing
  # float optimisations, so the libraries' sums match the native ones.
  local cflags="-O2 -ffp-contract=off -fno-fast-math"

  src="$(web_unpack_source libxmp)"
  (cd "$src" &&
    CFLAGS="$cflags" emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static \
      --prefix="$WEB_PREFIX" >/dev/null &&
    emmake make -j"$WEB_JOBS" >/dev/null &&
    emmake make install >/dev/null)

  src="$(web_unpack_source libjpeg-turbo)"
  emcmake cmake -S "$src" -B "$WEB_DEPS_DIR/libjpeg-build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags" \
    -DWITH_SIMD=0 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 -DCMAKE_INSTALL_PREFIX="$WEB_PREFIX" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="${emulator// /;}" >/dev/null
  cmake --build "$WEB_DEPS_DIR/libjpeg-build" -j"$WEB_JOBS" >/dev/null
  cmake --install "$WEB_DEPS_DIR/libjpeg-build" >/dev/null
  touch "$stamp"
}

# The page and the node capture tool. The pictures and the music come from
# the native build ($BUILD_DIR), which makes them.
web_configure_and_build() {
  web_build_deps
  if [ ! -f "$WEB_BUILD_DIR/CMakeCache.txt" ]; then
    PKG_CONFIG_LIBDIR="$WEB_PREFIX/lib/pkgconfig:$WEB_PREFIX/share/pkgconfig" \
      emcmake cmake -S "$ROOT" -B "$WEB_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_FIND_ROOT_PATH="$WEB_PREFIX" -DWEB_DEPS_PREFIX="$WEB_PREFIX" \
      -DNATIVE_BUILD_DIR="$BUILD_DIR" -DNODE_COMMAND="$(web_node)"
  fi
  PKG_CONFIG_LIBDIR="$WEB_PREFIX/lib/pkgconfig:$WEB_PREFIX/share/pkgconfig" cmake --build "$WEB_BUILD_DIR" -j"$WEB_JOBS"
}

# puppeteer-core for the browser tests, as pinned in tests/web's lock file.
web_install_test_modules() {
  local dir="$ROOT/tests/web"
  if [ ! -f "$dir/node_modules/.package-lock.json" ] || ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.lock-installed"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.lock-installed)
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  source "$ROOT/scripts/setup.sh"
  install_packages "${BUILD_PACKAGES[@]}"
  install_web_packages
  build_show "$BUILD_DIR"
  web_configure_and_build
fi
