#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then the
# bounded fuzz runs (when clang is there).
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build "$BUILD_DIR"
(cd "$BUILD_DIR" && ctest --output-on-failure -j"$JOBS" "$@")
"$ROOT/scripts/fuzz.sh"
