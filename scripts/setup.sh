#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then
# configures and builds. Sourced by run.sh and test.sh; safe to run again.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
# The sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer,
# LeakSanitizer) beside the plain one.
SANITIZE_BUILD_DIR="${SANITIZE_BUILD_DIR:-$ROOT/build-asan}"
# Parallel jobs for the build and the tests; lower it on a shared machine.
JOBS="${JOBS:-$(nproc)}"

BUILD_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libxmp-dev libjpeg-dev libpng-dev libfreetype-dev
  fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev)
TEST_PACKAGES=(openmpt123 xvfb xauth xdotool imagemagick x11-utils clang libclang-rt-14-dev valgrind ffmpeg)
# For scripts/make-docs.sh: montage and convert, img2webp, dot.
DOCS_PACKAGES=(imagemagick webp graphviz)
# The WebAssembly build and its browser tests (scripts/web.sh); npm is added
# there only when node came without one.
WEB_PACKAGES=(emscripten binaryen chromium nodejs dpkg-dev)

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

install_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "Installing: $missing"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then sudo=(sudo); else
      echo "These Debian packages are missing and there is no sudo: $missing" >&2
      return 1
    fi
  fi
  # shellcheck disable=SC2086
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # shellcheck disable=SC2086
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

configure_and_build() {
  local dir="$1"
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
  fi
  cmake --build "$dir" -j"$JOBS"
}
