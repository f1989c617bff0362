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

# What the show, its data and its tools need (./run.sh installs these).
BUILD_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libxmp-dev libpulse-dev libasound2-dev libjpeg-dev
  libpng-dev libfreetype-dev fonts-dejavu-core)
# What the Debian package needs besides (./run.sh --deb and the package's
# test): the manual pages from --help, the dependencies from the libraries.
PACKAGE_PACKAGES=(help2man dpkg-dev)
# What the tests and the benchmark need besides (./test.sh installs these too).
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev openmpt123 xvfb xauth xdotool imagemagick x11-utils openbox clang
  libclang-rt-14-dev valgrind ffmpeg "${PACKAGE_PACKAGES[@]}" lintian pulseaudio pulseaudio-utils libasound2-plugins)
# The targets of the show, its data and its tools: all that ./run.sh builds.
SHOW_TARGETS=(solventia4 solventia4-capture qpk show-data show-icon)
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

# configure_and_build DIR [OPTION...]: a new build folder is configured as a
# Release build with the options; an existing one gets them again (they may
# have changed since), then everything is built.
configure_and_build() {
  local dir="$1"
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
  elif [ $# -gt 0 ]; then
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" -j"$JOBS"
}

# build_show DIR: the show, its data and its tools only. A new build folder
# leaves the tests and the benchmark out, so that GoogleTest and Google
# Benchmark are not needed; one that has them keeps them, unbuilt.
build_show() {
  local dir="$1"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCH=OFF
  fi
  cmake --build "$dir" -j"$JOBS" --target "${SHOW_TARGETS[@]}"
}
