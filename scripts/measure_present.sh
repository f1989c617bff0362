#!/bin/bash
# The live cost of showing the show: runs build/solventia4 under its own
# Xvfb screen of WIDTHxHEIGHT, fullscreen (F11, with openbox running so
# that the window really takes the screen) when the screen is larger than
# the show's 960x720 window, and prints the show's CPU over SECONDS (from
# /proc/PID/stat, all its threads), the frames shown per second, the
# standard deviation and the worst of the times between shown frames (from
# SOLVENTIA_FRAME_LOG) and the peak resident memory.
#
#   scripts/measure_present.sh WIDTHxHEIGHT [cpu|gpu|auto] [SECONDS] [BUILD_DIR] [SHOW SWITCHES...]
#
# Switches after the build folder go to the show (--look crt, --scale
# integer). Needs xvfb-run, xdotool and openbox. The first two seconds are
# left out.
set -euo pipefail

size=${1:?usage: $0 WIDTHxHEIGHT [cpu|gpu|auto] [SECONDS] [BUILD_DIR]}
path=${2:-auto}
seconds=${3:-20}
build=$(cd "${4:-$(dirname "$0")/../build}" && pwd)

if [ "${MEASURE_INSIDE:-}" != 1 ]; then
  exec env MEASURE_INSIDE=1 xvfb-run -a -s "-screen 0 ${size}x24" "$0" "$@"
fi

if [ $# -ge 4 ]; then shift 4; else set --; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/solventia4"
echo device=none > "$work/config/solventia4/sound.conf"
[ "$path" = auto ] && unset SOLVENTIA_PRESENT || export SOLVENTIA_PRESENT=$path

cd "$build"
if [ "${size%%x*}" -gt 960 ]; then
  openbox --sm-disable > /dev/null 2>&1 &
  wm=$!
  sleep 1
fi
XDG_CONFIG_HOME=$work/config SOLVENTIA_FRAME_LOG=$work/frames ./solventia4 /n "$@" < /dev/null > /dev/null 2>&1 &
pid=$!
sleep 1
if [ "${size%%x*}" -gt 960 ]; then
  xdotool search --sync --name "solventia 4" windowfocus --sync key F11
fi
sleep 1
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
begin=$(cpu)
start=$(date +%s%N)
sleep "$seconds"
end=$(cpu)
stop=$(date +%s%N)
peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
kill -TERM "$pid"
wait "$pid" || true
[ -n "${wm:-}" ] && kill -TERM "$wm"

awk -v begin="$begin" -v end="$end" -v ticks="$ticks" -v start="$start" -v stop="$stop" -v peak="$peak" \
    -v size="$size" -v path="$path" '
  { t[NR] = $1 }
  END {
    n = 0; sum = 0; sq = 0; worst = 0
    for (i = 2; i <= NR; ++i) {
      if (t[i] - t[1] < 2e9) continue
      d = (t[i] - t[i - 1]) / 1e6
      n++; sum += d; sq += d * d
      if (d > worst) worst = d
    }
    mean = n ? sum / n : 0
    sd = n ? sqrt(sq / n - mean * mean) : 0
    cpu = (end - begin) / ticks / ((stop - start) / 1e9) * 100
    printf "%s %s: CPU %.1f %% of a core, %.1f frames/s, frame interval sd %.3f ms, worst %.2f ms, peak RSS %d KiB\n",
           size, path, cpu, mean ? 1000 / mean : 0, sd, worst, peak
  }' "$work/frames"
