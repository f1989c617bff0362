#!/bin/bash
# Instructions per drawn frame of one effect slot, counted by callgrind.
#
#   scripts/callgrind-frame.sh SLOT [BUILD_DIR] [-- EXTRA CAPTURE ARGS]
#
# Runs solventia4-capture in the build folder twice, with --frames 11 and
# --frames 1, and prints (I(11) - I(1)) / 10: set-up, loading and the
# first frame's one-off costs cancel out, what is left is one frame's draw.
set -euo pipefail

usage() { echo "usage: $0 SLOT [BUILD_DIR] [-- EXTRA CAPTURE ARGS]" >&2; exit 2; }
[[ $# -ge 1 ]] || usage
slot=$1
shift
build=build
if [[ $# -ge 1 && $1 != -- ]]; then
  build=$1
  shift
fi
[[ $# -ge 1 && $1 == -- ]] && shift
extra=("$@")

[[ $slot =~ ^([0-9]+|fadeout)$ ]] || usage  # "fadeout": the closing fade
command -v valgrind > /dev/null || { echo "valgrind is not installed" >&2; exit 1; }
cd "$build" || { echo "no build folder $build" >&2; exit 1; }
capture=./solventia4-capture
if [[ ! -x $capture ]]; then
  echo "$PWD/solventia4-capture is missing: build it first (cmake --build $build)" >&2
  exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Total instructions of one capture run.
count() {
  local frames=$1
  valgrind --tool=callgrind --callgrind-out-file="$out/cg.$frames" \
    "$capture" --slot "$slot" --frames "$frames" "${extra[@]}" > "$out/log.$frames" 2>&1 ||
    { echo "capture failed (--frames $frames):" >&2; cat "$out/log.$frames" >&2; exit 1; }
  local total
  total=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$out/log.$frames")
  [[ -n $total ]] || { echo "no callgrind total in the log" >&2; exit 1; }
  echo "$total"
}

one=$(count 1)
eleven=$(count 11)
echo "slot $slot: $(( (eleven - one) / 10 )) instructions per frame"
