#!/usr/bin/env bash
# Installs what is missing, builds the show, its data and its tools (not the
# tests: ./test.sh does those), and starts it.
# Arguments are passed to the show ("/n" skips the boot text, "/h" shows
# the single picture). "--web" instead builds the web page and serves it on
# http://127.0.0.1:8000/ (WEB_PORT sets another port); "--deb" builds the
# Debian package build/solventia4_VERSION_ARCH.deb instead
# (sudo apt install ./build/solventia4_*.deb installs it).
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
install_packages "${BUILD_PACKAGES[@]}"
build_show "$BUILD_DIR"
if [ "${1:-}" = "--deb" ]; then
  install_packages "${PACKAGE_PACKAGES[@]}"
  # A folder made before help2man was there learns of it now.
  cmake -S "$ROOT" -B "$BUILD_DIR" >/dev/null
  cmake --build "$BUILD_DIR" -j"$JOBS"
  cd "$BUILD_DIR"
  exec cpack -G DEB
fi
if [ "${1:-}" = "--web" ]; then
  # The show as a web page (scripts/web.sh), served on this machine only.
  source "$ROOT/scripts/web.sh"
  install_web_packages
  web_configure_and_build
  exec node "$ROOT/scripts/serve-page.mjs" "$WEB_BUILD_DIR/page" "${WEB_PORT:-8000}"
fi
cd "$BUILD_DIR"
exec ./solventia4 "$@"
