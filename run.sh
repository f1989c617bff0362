#!/usr/bin/env bash
# Installs what is missing, builds the show and its data, and starts it.
# Arguments are passed to the show ("/n" skips the boot text, "/h" shows
# the single picture).
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
install_packages "${BUILD_PACKAGES[@]}"
configure_and_build "$BUILD_DIR"
cd "$BUILD_DIR"
exec ./solventia4 "$@"
