#!/usr/bin/env bash
# The picture report: captures the whole show from a build and prints, for
# each stretch of the schedule (the fog picture, the fade-in, the title
# cards, every effect slot, the closing fade), how colourful its frames are
# (Hasler and Suesstrunk's measure, averaged over the stretch's frames, with
# its least and most colourful frame) and their contrast (the spread of the
# luma, 0..255, averaged likewise).
#
#   scripts/picture-report.sh                 the whole show (about 5 s)
#   scripts/picture-report.sh --wav FILE      the same, keeping the capture's music in FILE
#   scripts/picture-report.sh --slot S [N]    N frames (default 646) of slot S alone
#
# For the whole show it also prints the corridor's greetings against their
# bricks, each stretch's mean brightness, and the frame from which the
# closing fade is black.
#
# Needs a finished build (BUILD_DIR, default build/) and a C++ compiler with
# the headers of libxmp, FreeType, libjpeg and libpng (all in the project's
# build packages): the helper
# scripts/picture_report.cpp is compiled on each run, with the capture
# tool's own music timing so that each frame falls in the stretch the show
# shows it in.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

for file in solventia4-capture pvorn.qpk pump2.xm; do
  [ -e "$BUILD_DIR/$file" ] || { echo "picture-report: $BUILD_DIR/$file is missing: build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The data builder's library gives the greetings' letters, to tell them
# from their plates.
for lib in tools/solventia4-data/libsolventia4_data_builder.a libsolventia_assets.a libsolventia_common.a; do
  [ -e "$BUILD_DIR/$lib" ] || { echo "picture-report: $BUILD_DIR/$lib is missing: build first" >&2; exit 1; }
done
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -I"$ROOT/src" -I"$ROOT/tools/solventia4-capture" -I"$ROOT/tools/solventia4-data" \
  "$ROOT/scripts/picture_report.cpp" "$ROOT/src/platform/offline_music.cpp" \
  "$BUILD_DIR/tools/solventia4-data/libsolventia4_data_builder.a" "$BUILD_DIR/libsolventia_assets.a" \
  "$BUILD_DIR/libsolventia_common.a" $(pkg-config --cflags --libs libxmp freetype2 libjpeg libpng) -o "$work/picture_report"

cd "$BUILD_DIR"
case "${1:-}" in
  "")
    ./solventia4-capture --raw - | "$work/picture_report" pump2.xm
    ;;
  --wav)
    [ $# -ge 2 ] || { echo "picture-report: --wav needs a file" >&2; exit 2; }
    wav="$2"
    case "$wav" in /*) ;; *) wav="$OLDPWD/$wav" ;; esac
    ./solventia4-capture --wav "$wav" --raw - | "$work/picture_report" pump2.xm
    ;;
  --slot | -s)
    [ $# -ge 2 ] || { echo "picture-report: --slot needs a slot number" >&2; exit 2; }
    ./solventia4-capture --slot "$2" --frames "${3:-646}" --raw - | "$work/picture_report" -
    ;;
  *)
    echo "usage: scripts/picture-report.sh [--wav FILE | --slot S [FRAMES]]" >&2
    exit 2
    ;;
esac
