#!/usr/bin/env bash
# Measures the show's music as a viewer hears it:
#
#   scripts/music-report.sh [--spectrogram FILE.png]
#
# 1. solventia4-music-report reads the score (the lead's steps, passing
#    notes and accents, where the theme comes back, the swing), then plays
#    the built pump2.xm the way the show does (libxmp, 44100 Hz stereo) up
#    to the end of the closing fade and prints each order's level, the
#    onset at every row where the picture changes, the stereo width and the
#    ending.
# 2. A whole-show capture (scripts/picture-report.sh --wav: the music as
#    heard during the frames, and the frame from which the closing fade is
#    black) goes through ffmpeg's ebur128 meter: integrated loudness,
#    loudness range, true peak and the loudness of each order; the last
#    half second is set against the integrated loudness and the sound's end
#    against the black picture.
# 3. With --spectrogram, a spectrogram of the whole piece as played (30 Hz
#    to 16 kHz, logarithmic) with the cuts marked: the report tool draws it,
#    ImageMagick adds the marks and the labels.
#
# Needs a finished build (BUILD_DIR, default build/), ffmpeg, what
# scripts/picture-report.sh needs, and for the spectrogram ImageMagick.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

spectrogram=""
while [ $# -gt 0 ]; do
  case "$1" in
    --spectrogram) [ $# -ge 2 ] || { echo "music-report: --spectrogram needs a file" >&2; exit 2; }
                   spectrogram="$2"; shift 2 ;;
    -h|--help) sed -n '2,23p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "music-report: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done
[ -z "$spectrogram" ] || spectrogram="$(cd "$(dirname "$spectrogram")" && pwd)/$(basename "$spectrogram")"

for f in solventia4-music-report solventia4-capture pump2.xm pvorn.qpk; do
  [ -e "$BUILD_DIR/$f" ] || { echo "music-report: $BUILD_DIR/$f is missing: build first" >&2; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "music-report: ffmpeg is needed (Debian package ffmpeg)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== The module as the show plays it ($BUILD_DIR/pump2.xm)"
# What it played and its spectrum only when a spectrogram is asked for.
drawn=()
[ -z "$spectrogram" ] || drawn=(--wav "$work/played.wav" --spectrogram "$work/spectrum.ppm")
"$BUILD_DIR/solventia4-music-report" "${drawn[@]}" "$BUILD_DIR/pump2.xm" | tee "$work/report.txt"

echo
echo "== A whole-show capture: solventia4-capture --wav, through ffmpeg's ebur128"
# The picture report makes the capture and says when the closing fade's
# picture is black; its samples are the report tool's.
BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/picture-report.sh" --wav "$work/show.wav" >"$work/pictures.txt"
ffmpeg -hide_banner -nostats -i "$work/show.wav" -af ebur128=peak=true -f null - 2>"$work/ebur128.txt" || true
summary() { sed -n '/Summary:/,$p' "$1" | awk -v key="$2" '$1 == key { print $2; exit }'; }
integrated=$(summary "$work/ebur128.txt" "I:")
lra=$(summary "$work/ebur128.txt" "LRA:")
peak=$(summary "$work/ebur128.txt" "Peak:")
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/show.wav")
echo "captured: ${seconds} s"
echo "integrated loudness ${integrated} LUFS, loudness range ${lra} LU, true peak ${peak} dBTP"
# The level of the last half second (RMS of both channels); silence
# reads as -inf.
ending=$(ffmpeg -hide_banner -nostats -sseof -0.5 -i "$work/show.wav" -af astats=measure_perchannel=none:measure_overall=RMS_level -f null - 2>&1 |
  awk '/RMS level dB/ { print $NF; exit }')
echo "ending: the last 0.5 s at ${ending} dBFS RMS, against ${integrated} LUFS integrated"

# Loudness of each order by the same meter: the orders' start times as the
# report tool printed them.
awk '/^order  start s/ { table = 1; next } table && NF == 6 { print $1, $2 } table && NF != 6 { exit }' \
  "$work/report.txt" >"$work/orders.txt"
echo "loudness per order (ebur128 integrated, LUFS):"
declare -A lufs
while read -r order start; do
  next=$(awk -v o="$order" '$1 == o + 1 { print $2 }' "$work/orders.txt")
  to=()
  [ -z "$next" ] || to=(-to "$next")
  ffmpeg -nostdin -hide_banner -nostats -ss "$start" "${to[@]}" -i "$work/show.wav" -af ebur128 -f null - 2>"$work/order.txt" || true
  lufs[$order]=$(summary "$work/order.txt" "I:")
  printf '  %2d %6s\n' "$order" "${lufs[$order]}"
done <"$work/orders.txt"
loudest=4
for order in 5 6 7 8 9 10 11 12 13 14; do
  awk -v a="${lufs[$order]}" -v b="${lufs[$loudest]}" 'BEGIN { exit !(a > b) }' && loudest=$order
done
for finale in 15 16; do
  awk -v f="${lufs[$finale]}" -v l="${lufs[$loudest]}" -v o="$finale" -v lo="$loudest" \
    'BEGIN { printf "finale: order %d %+.1f LU against the loudest of orders 4-14 (order %d)\n", o, f - l, lo }'
done

# The sound's end (the report tool's figure) against the closing fade's
# black picture (the picture report's).
black=$(awk '/^closing fade: black from frame/ { print $(NF - 1) + 0 }' "$work/pictures.txt")
end=$(sed -n 's/.*the sound ends ([^)]*) at \([0-9.]*\) s.*/\1/p' "$work/report.txt")
if [ -n "$black" ] && [ -n "$end" ]; then
  awk -v b="$black" -v e="$end" 'BEGIN { printf "ending: the sound ends at %.2f s, %.2f s before the closing fade is black (%.2f s)\n", e, b - e, b }'
fi

if [ -n "$spectrogram" ]; then
  command -v convert >/dev/null || { echo "music-report: ImageMagick's convert is needed for the spectrogram" >&2; exit 1; }
  width=1700 height=400  # as the report tool draws it
  seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/played.wav")
  # One mark and its order number at each cut, seconds along the bottom.
  draw=()
  while read -r t order; do
    x=$(awk -v t="$t" -v d="$seconds" -v w="$width" 'BEGIN { printf "%d", t / d * w }')
    draw+=(-stroke '#ffffffb0' -strokewidth 1 -draw "line $x,22 $x,$((height + 22))"
      -stroke none -fill '#ffffff' -annotate "+$((x + 3))+4" "$order")
  done <"$work/played.wav.cuts"
  ticks=()
  for ((s = 0; s <= ${seconds%.*}; s += 30)); do
    x=$(awk -v t="$s" -v d="$seconds" -v w="$width" 'BEGIN { printf "%d", t / d * w }')
    ticks+=(-stroke '#aaaaaa' -draw "line $x,$((height + 22)) $x,$((height + 28))" -stroke none -fill '#aaaaaa'
      -annotate "+$((x + 3))+$((height + 28))" "${s} s")
  done
  convert "$work/spectrum.ppm" -background '#202020' -gravity north -splice 0x22 -gravity south -splice 0x42 \
    -gravity northwest -font "$FONT" -pointsize 13 "${draw[@]}" "${ticks[@]}" \
    -gravity southeast -fill '#aaaaaa' -annotate +6+5 "30 Hz to 16 kHz, logarithmic; a mark at each order that brings a new picture" \
    -colors 96 -define png:exclude-chunks=date,time "PNG8:$spectrogram"
  echo "spectrogram: $spectrogram (marks: the order whose first row brings a new picture)"
fi
