#!/usr/bin/env bash
# Makes the pictures in docs/ again from a build:
#   docs/contact-sheet.png   every picture in pvorn.qpk (the data builder)
#   docs/effects.png         one labelled frame of each of the sixteen slots (the capture tool)
#   docs/preview.webp        a few seconds of the show (the capture tool)
#   docs/architecture.svg    the diagram, from docs/architecture.dot (Graphviz)
#   docs/music-frequencies.png   the music with its cuts marked (scripts/music-report.sh)
#   docs/modding-*.png       before and after the replacements docs/MODDING.md walks through
#   docs/chapters/*.png      one small picture of each chapter, 2 s in (the capture tool)
#   docs/displays.png        the picture mode's picture with scale sharp, integer and the crt look
#                            (the show under Xvfb, F12's picture as shown)
#
#   scripts/make-docs.sh [sheet] [effects] [preview] [diagram] [music] [modding] [displays] [chapters]   (default: all eight)
#
# Needs a finished build (BUILD_DIR, default build/: run ./run.sh or
# cmake --build first), ImageMagick (montage, convert), img2webp from the
# webp package and Graphviz's dot, which it installs when they are missing
# (DOCS_PACKAGES in scripts/setup.sh). The pictures come out the same on
# every run: the data is deterministic and the capture tool's clock is the
# frame count.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/setup.sh
source "$ROOT/scripts/setup.sh"
install_packages "${DOCS_PACKAGES[@]}"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
DOCS="$ROOT/docs"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(sheet effects preview diagram music modding displays chapters)

need() {  # need PROGRAM DEBIAN-PACKAGE
  command -v "$1" >/dev/null || { echo "make-docs: $1 is needed (Debian package $2)" >&2; exit 1; }
}

built() {
  local program
  for program in solventia4-data solventia4-capture pvorn.qpk pump2.xm; do
    [ -e "$BUILD_DIR/$program" ] || { echo "make-docs: $BUILD_DIR/$program is missing: build first" >&2; exit 1; }
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The show's frames are 320x200 but are seen at 4:3, as the window and the
# videos show them: widen the pixels' aspect the same way, without smoothing.
as_seen() {  # as_seen IN OUT WIDTH
  convert "$1" -filter point -resize "$3x$(($3 * 3 / 4))!" "$2"
}

make_sheet() {
  "$BUILD_DIR/solventia4-data" --contact-sheet "$DOCS/contact-sheet.png"
}

# Slot, frames to run before the one shown (enough for the effect to get
# going: the fire to heat up, the bursts to spread, the fade-in to rise),
# and its label.
EFFECTS=(
  "0 120 0 ray-cast tunnel"
  "1 120 1 circling window"
  "2 200 2 glowing ribbons"
  "3 160 3 spring ring"
  "4 250 4 palette fire"
  "5 120 5 polar plasma"
  "6 120 6 picture plasma"
  "7 120 7 polar table plasma"
  "8 120 8 twin planes"
  "9 120 9 textured floor"
  "10 150 10 floor fade-in"
  "11 120 11 wobbling sectors"
  "12 120 12 polar textures"
  "13 300 13 point bursts"
  "14 120 14 ray-cast corridor"
  "15 200 15 zoom overlay"
)

make_effects() {
  local line slot frames label tiles=()
  for line in "${EFFECTS[@]}"; do
    read -r slot frames label <<<"$line"
    mkdir -p "$work/slot$slot"
    # The capture runs in the build folder, where the data is.
    (cd "$BUILD_DIR" && ./solventia4-capture --slot "$slot" --frames "$frames" --png "$work/slot$slot" >/dev/null)
    as_seen "$work/slot$slot/$(printf '%06d' "$frames").png" "$work/tile$slot.png" 320
    tiles+=(-label "$label" "$work/tile$slot.png")
  done
  montage -font "$FONT" -pointsize 14 -fill '#dddddd' -background '#202020' \
    "${tiles[@]}" -tile 4x4 -geometry +3+3 "$DOCS/effects.png"
  echo "docs/effects.png"
}

# Stretches of the timeline, as order, first row and rows to show. The
# positions advance at the music's own pace (from the module's speed and
# BPM), one position per frame, so the overlays come and go as in the show.
PREVIEW=(
  "5 2 7"     # circling window with a greeting
  "6 2 7"     # polar table plasma under a numbered logo
  "10 1 7"    # ray-cast tunnel
  "12 2 7"    # corridor with the greeting stack
  "15 8 8"    # sectors under the zoom overlay
)

make_preview() {
  local xm="$BUILD_DIR/pump2.xm" speed bpm line order row rows
  # XM header: default speed and BPM are the 16-bit words at byte 76 and 78.
  read -r speed bpm < <(od -An -tu2 -j76 -N4 "$xm")
  # 70 frames a second, a row lasting speed * 2.5 / BPM seconds.
  local frames_per_row=$(((70 * speed * 5 + bpm) / (2 * bpm)))
  : >"$work/positions"
  for line in "${PREVIEW[@]}"; do
    read -r order row rows <<<"${line%%#*}"
    local k
    for ((k = 0; k < rows * frames_per_row; k++)); do
      echo $((order * 256 + row + k / frames_per_row)) >>"$work/positions"
    done
  done
  mkdir -p "$work/preview"
  (cd "$BUILD_DIR" && ./solventia4-capture --positions "$work/positions" --png "$work/preview" >/dev/null)
  # Every second frame at 35 per second: the same motion, half the file.
  local frames=() f n=0
  for f in "$work"/preview/*.png; do
    if ((n++ % 2 == 0)); then
      as_seen "$f" "${f%.png}-seen.png" 400
      frames+=("${f%.png}-seen.png")
    fi
  done
  # img2webp reports the output file on stderr even when all is well: show it only on failure.
  local log
  if ! log=$(img2webp -loop 0 -lossy -q 50 -m 6 -d 29 "${frames[@]}" -o "$DOCS/preview.webp" 2>&1); then
    echo "$log" >&2
    exit 1
  fi
  echo "docs/preview.webp: ${#frames[@]} frames"
}

make_music() {
  BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/music-report.sh" --spectrogram "$DOCS/music-frequencies.png" >/dev/null
  echo "docs/music-frequencies.png"
}

# Each chapter as the show has it two seconds after its start (the closing
# fade one second, as it lasts less than four), 160 pixels wide as seen.
make_chapters() {
  local number position seconds name
  mkdir -p "$DOCS/chapters"
  while read -r number position seconds _ name; do
    local at
    at=$(awk -v s="$seconds" -v n="$name" 'BEGIN { printf "%.2f", s + (n == "Closing fade" ? 1 : 2) }')
    mkdir -p "$work/chapter$number"
    (cd "$BUILD_DIR" && ./solventia4-capture --from "$at" --frames 1 --png "$work/chapter$number" >/dev/null)
    as_seen "$work/chapter$number/000001.png" "$DOCS/chapters/$(printf '%02d' "$number").png" 160
    echo "docs/chapters/$(printf '%02d' "$number").png: $name from $position ($seconds s)"
  done < <(cd "$BUILD_DIR" && ./solventia4-capture --chapters)
}

make_diagram() {
  dot -Tsvg "$DOCS/architecture.dot" -o "$DOCS/architecture.svg"
  echo "docs/architecture.svg"
}

# The replacements of docs/MODDING.md, made as it tells, and the frames
# before and after each, side by side as seen.
MODDING_TEXTURE_FRAME=120         # slot 0 after this many frames
MODDING_GREETING_FROM=12:20       # the corridor with the greetings

# The pictures docs/MODDING.md puts in: a checked tunnel texture and a
# greeting, drawn with ImageMagick.
make_modding_pictures() {  # make_modding_pictures FOLDER
  convert -size 32x32 xc:'#f0a020' xc:'#203080' +append \( +clone -flop \) -append -write mpr:tile +delete \
    -size 256x256 tile:mpr:tile "$1/my-tunnel.png"
  convert -size 148x38 xc:black -font DejaVu-Sans-Bold -pointsize 26 -fill '#ffe070' -gravity center \
    -annotate +0+0 'hello!' -quality 95 -type TrueColor "$1/greet11.jpg"
}

make_modding() {
  local mod="$work/mod" side
  mkdir -p "$mod/mydata" "$mod/before" "$mod/after" "$mod/gbefore" "$mod/gafter"
  cp "$BUILD_DIR/pvorn.qpk" "$BUILD_DIR/pump2.xm" "$mod/mydata/"
  make_modding_pictures "$mod"
  convert "$mod/my-tunnel.png" -resize '256x256!' -quality 95 -type TrueColor "$mod/fdt.jpg"
  "$BUILD_DIR/qpk" replace "$mod/mydata/pvorn.qpk" fdt.jpg "$mod/fdt.jpg"
  "$BUILD_DIR/qpk" replace "$mod/mydata/pvorn.qpk" greet11.jpg "$mod/greet11.jpg"
  "$BUILD_DIR/qpk" check "$mod/mydata/pvorn.qpk" >/dev/null
  for side in before after; do
    local data="$BUILD_DIR" g=g$side
    [ $side = after ] && data="$mod/mydata"
    "$BUILD_DIR/solventia4-capture" --data "$data" --slot 0 --frames $MODDING_TEXTURE_FRAME --png "$mod/$side" >/dev/null
    as_seen "$mod/$side/$(printf '%06d' $MODDING_TEXTURE_FRAME).png" "$mod/$side.png" 320
    "$BUILD_DIR/solventia4-capture" --data "$data" --from $MODDING_GREETING_FROM --frames 1 --png "$mod/$g" >/dev/null
    as_seen "$mod/$g/000001.png" "$mod/$g.png" 320
  done
  montage -font "$FONT" -pointsize 14 -fill '#dddddd' -background '#202020' -label before "$mod/before.png" \
    -label after "$mod/after.png" -tile 2x1 -geometry +3+3 "$DOCS/modding-texture.png"
  montage -font "$FONT" -pointsize 14 -fill '#dddddd' -background '#202020' -label before "$mod/gbefore.png" \
    -label after "$mod/gafter.png" -tile 2x1 -geometry +3+3 "$DOCS/modding-greeting.png"
  echo "docs/modding-texture.png docs/modding-greeting.png"
}

# One picture as the window shows it, in a 800x600 window: the show in
# picture mode under its own Xvfb, F12 pressed, the "as shown" file kept.
shown_as() {  # shown_as SCALE LOOK OUT
  local dir="$work/shown-$1-$2"
  mkdir -p "$dir/config/solventia4" "$dir/pictures"
  echo device=none > "$dir/config/solventia4/sound.conf"
  xvfb-run -a -s "-screen 0 1024x768x24" env XDG_CONFIG_HOME="$dir/config" XDG_PICTURES_DIR="$dir/pictures" \
    BUILD_DIR="$BUILD_DIR" SCALE="$1" LOOK="$2" bash -c '
      cd "$BUILD_DIR"
      ./solventia4 /h --window 800x600 --scale "$SCALE" --look "$LOOK" < /dev/null > /dev/null 2>&1 &
      pid=$!
      xdotool search --sync --name "solventia 4" > /dev/null
      sleep 2
      xdotool search --name "solventia 4" windowfocus --sync key F12
      sleep 1
      kill -TERM "$pid"
      wait "$pid" || true'
  cp "$(ls "$dir"/pictures/*-800x600.png "$dir"/pictures/*-640x400.png 2>/dev/null | head -1)" "$3"
}

# The same corner of each, three times as large, pixel for pixel.
make_displays() {
  local shown="$work/displays"
  mkdir -p "$shown"
  for choice in "sharp plain" "integer plain" "smooth plain" "sharp crt"; do
    set -- $choice
    shown_as "$1" "$2" "$shown/$1-$2.png"
    # From the frame's pixel (80, 50) on: integer shows the frame 2x2 in
    # this window, the others 2.5x3.
    local at=+200+150
    [ "$1" = integer ] && at=+160+100
    convert "$shown/$1-$2.png" -crop "200x150$at" +repage -filter point -resize 300% "$shown/$1-$2-near.png"
  done
  montage -font "$FONT" -pointsize 14 -fill '#dddddd' -background '#202020' \
    -label "scale = sharp" "$shown/sharp-plain-near.png" -label "scale = integer" "$shown/integer-plain-near.png" \
    -label "scale = smooth" "$shown/smooth-plain-near.png" -label "look = crt" "$shown/sharp-crt-near.png" \
    -tile 2x2 -geometry +3+3 "$DOCS/displays.png"
  echo "docs/displays.png"
}

for part in "${parts[@]}"; do
  case "$part" in
    sheet) built && make_sheet ;;
    effects) need montage imagemagick && need convert imagemagick && built && make_effects ;;
    preview) need convert imagemagick && need img2webp webp && built && make_preview ;;
    diagram) need dot graphviz && make_diagram ;;
    music) need convert imagemagick && need ffmpeg ffmpeg && built && make_music ;;
    modding) need montage imagemagick && need convert imagemagick && built && make_modding ;;
    displays) need montage imagemagick && need xvfb-run xvfb && need xdotool xdotool && built && make_displays ;;
    chapters) need convert imagemagick && built && make_chapters ;;
    *) echo "make-docs: unknown part $part (sheet, effects, preview, diagram, music, modding, displays, chapters)" >&2; exit 2 ;;
  esac
done
