#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (the long
# ones too), then the same under the sanitizers, then the bounded fuzz runs
# (when clang is there).
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build "$BUILD_DIR"
(cd "$BUILD_DIR" && ctest --output-on-failure -j"$JOBS" "$@")

# The WebAssembly build (libxmp and libjpeg built from Debian's sources the
# first time) and its tests: the node capture tool's frames against the
# native tool's, the page in headless Chromium.
source "$ROOT/scripts/web.sh"
install_web_packages
web_configure_and_build
web_install_test_modules
(cd "$WEB_BUILD_DIR" && ctest --output-on-failure)

# Everything again under the sanitizers, the whole-show capture included.
# Any report fails the test it came from; system libraries' own leaks are
# listed in tests/lsan.supp.
configure_and_build "$SANITIZE_BUILD_DIR" -DSANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCH=OFF
(cd "$SANITIZE_BUILD_DIR" &&
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0" \
  ctest --output-on-failure -j"$JOBS" "$@")
"$ROOT/scripts/fuzz.sh"
