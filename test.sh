#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, stage by
# stage, each under a heading, and ends with a summary of the stages:
#
#   packages         the Debian packages the build and the tests need
#   build            everything, in build/
#   tests            ctest in build/ (the long ones too)
#   web              the WebAssembly build and its tests, in build-web/
#   sanitizer tests  everything again under ASan, UBSan and LSan, in build-asan/
#   fuzzing          bounded fuzz runs (FUZZ_SECONDS each, default 30; 0 skips them)
#
# Arguments go to ctest, and then only the build and ctest in build/ run:
#   ./test.sh -R install
# A stage that fails does not stop the ones after it that do not need it.
# The exit status is 0 when every stage that ran passed.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
set +e

CTEST_ARGS=("$@")
STAGE_NAMES=()
STAGE_RESULTS=()
STAGE_TIMES=()
STAGE_COUNT=6
FAILED=()

stage_packages() {
  install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
}

stage_build() {
  configure_and_build "$BUILD_DIR" -DBUILD_TESTING=ON -DBUILD_BENCH=ON
}

stage_tests() {
  cd "$BUILD_DIR"
  ctest --output-on-failure --no-tests=error -j"$JOBS" "${CTEST_ARGS[@]}"
}

# The WebAssembly build (libxmp and libjpeg built from Debian's sources the
# first time) and its tests: the node capture tool's frames against the
# native tool's, the page in headless Chromium.
stage_web() {
  source "$ROOT/scripts/web.sh"
  install_web_packages
  web_configure_and_build
  web_install_test_modules
  cd "$WEB_BUILD_DIR"
  ctest --output-on-failure --no-tests=error
}

# Everything again under the sanitizers, the whole-show capture included.
# Any report fails the test it came from; system libraries' own leaks are
# listed in tests/lsan.supp.
stage_sanitizer_tests() {
  configure_and_build "$SANITIZE_BUILD_DIR" -DSANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DBUILD_BENCH=OFF
  cd "$SANITIZE_BUILD_DIR"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0" \
    ctest --output-on-failure --no-tests=error -j"$JOBS"
}

stage_fuzzing() {
  "$ROOT/scripts/fuzz.sh"
}

heading() {
  printf '\n==== [%d/%d] %s ====\n\n' "$((${#STAGE_NAMES[@]} + 1))" "$STAGE_COUNT" "$1"
}

note() {  # note NAME RESULT SECONDS
  STAGE_NAMES+=("$1")
  STAGE_RESULTS+=("$2")
  STAGE_TIMES+=("$3")
  if [ "$2" = FAILED ]; then FAILED+=("$1"); fi
}

# run_stage NAME FUNCTION: runs the stage in a shell of its own that stops at
# its first failing command.
run_stage() {
  local name="$1" function="$2" start=$SECONDS status
  heading "$name"
  (set -e; "$function")
  status=$?
  if [ $status -eq 0 ]; then
    note "$name" passed $((SECONDS - start))
  else
    note "$name" FAILED $((SECONDS - start))
    printf '\n%s: FAILED (status %d)\n' "$name" "$status"
  fi
  return $status
}

skip_stage() {  # skip_stage NAME WHY
  heading "$1"
  echo "skipped: $2"
  note "$1" "skipped ($2)" ""
}

summary() {
  local i total=$((SECONDS - TEST_START))
  printf '\n==== summary ====\n\n'
  for i in "${!STAGE_NAMES[@]}"; do
    if [ -n "${STAGE_TIMES[$i]}" ]; then
      printf '  %-16s %-8s %6s s\n' "${STAGE_NAMES[$i]}" "${STAGE_RESULTS[$i]}" "${STAGE_TIMES[$i]}"
    else
      printf '  %-16s %s\n' "${STAGE_NAMES[$i]}" "${STAGE_RESULTS[$i]}"
    fi
  done
  if [ -n "${INTERRUPTED:-}" ]; then
    printf '\ntest.sh: interrupted after %d s\n' "$total"
  elif [ ${#FAILED[@]} -eq 0 ]; then
    printf '\ntest.sh: passed in %d s\n' "$total"
  else
    printf '\ntest.sh: FAILED (%s) after %d s\n' "$(IFS=,; echo "${FAILED[*]}" | sed 's/,/, /g')" "$total"
  fi
}

TEST_START=$SECONDS
# Stopped part-way (Ctrl+C): the stages done so far are still summed up.
trap 'INTERRUPTED=1; summary; exit 130' INT TERM
# Stages run as plain commands, never as an if's condition: there bash
# would ignore their set -e and carry on past a failing command.
run_stage packages stage_packages
if [ $? -ne 0 ]; then
  summary
  exit 1
fi
run_stage build stage_build
if [ $? -eq 0 ]; then
  run_stage tests stage_tests
else
  skip_stage tests "the build failed"
fi
if [ ${#CTEST_ARGS[@]} -gt 0 ]; then
  for name in web "sanitizer tests" fuzzing; do skip_stage "$name" "ctest arguments given"; done
else
  run_stage web stage_web
  run_stage "sanitizer tests" stage_sanitizer_tests
  if [ "${FUZZ_SECONDS:-30}" = 0 ]; then
    skip_stage fuzzing "FUZZ_SECONDS=0"
  elif ! command -v clang++ >/dev/null; then
    skip_stage fuzzing "clang++ not found"
  else
    run_stage fuzzing stage_fuzzing
  fi
fi
summary
[ ${#FAILED[@]} -eq 0 ]
