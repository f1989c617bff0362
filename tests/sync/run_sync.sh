#!/usr/bin/env bash
# One case of the sync check: a private PulseAudio server (its own runtime
# folder and socket, a null sink, never the user's server), the show "/n"
# under Xvfb playing into it, the sink recorded and compared with the frame
# log by solventia4-sync-check.
#   run_sync.sh CASE BUILD_DIR    CASE: default | latency100 | alsa | lost
# "lost" instead ends the server in the middle of the show: the music must
# go on with the silent clock and the show end as usual.
set -euo pipefail
case_name="$1"
build="$(cd "$2" && pwd)"
seconds="${SYNC_SECONDS:-50}"

skip() {
  echo "skipped: $*"
  exit 77
}
command -v pulseaudio >/dev/null || skip "pulseaudio is not installed (scripts/setup.sh installs it)"
command -v pactl >/dev/null || skip "pactl is not installed (package pulseaudio-utils)"
command -v xvfb-run >/dev/null || skip "xvfb-run is not installed"

work="$(mktemp -d "${TMPDIR:-/tmp}/solventia-sync.XXXXXX")"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  [ -n "${SYNC_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# Nothing here may reach the user's own server or session.
. "$(dirname "$0")/../../scripts/private-pulse.sh"
start_private_pulse s16le
unset SDL_AUDIODRIVER
mkdir -p "$work/config/solventia4"
export XDG_CONFIG_HOME="$work/config"

# The server dies a few seconds into the show, which goes on for three more.
lost_server() {
  local frames="$work/frames"
  SOLVENTIA_FRAME_LOG="$frames" xvfb-run -a -s "-screen 0 1280x1024x24" \
    bash -c 'echo $$ > "$0"; exec "$@"' "$work/show.pid" "$build/solventia4" --data "$build" /n \
    </dev/null >"$work/show.out" 2>"$work/show.err" &
  local run=$!
  sleep 4
  kill -9 "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  sleep 3
  kill -TERM "$(cat "$work/show.pid")"
  local ended=0
  for _ in $(seq 300); do
    kill -0 "$run" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  [ "$ended" = 1 ] || { kill -9 "$(cat "$work/show.pid")"; echo "the show did not end after the server went away" >&2; exit 1; }
  grep -q "Never mind the VornMachine" "$work/show.out" ||
    { echo "no closing texts" >&2; cat "$work/show.out" "$work/show.err" >&2; exit 1; }
  # The music went on without a pause: its rows last about 144 ms, so from
  # the first row on no row may stand for half a second.
  local count
  count=$(wc -l < "$frames")
  [ "$count" -gt 300 ] || { echo "only $count frames" >&2; exit 1; }
  awk '{ p = $2 * 256 + $3 }
       p != last { if (started && $1 - since > 5e8) stood = $1 - since; if (last != "") started = 1; since = $1; last = p }
       END { if (stood) { printf "a row stood for %.2f s\n", stood / 1e9; exit 1 }
             if (!started) { print "the position never moved"; exit 1 } }' "$frames" >&2 || exit 1
  echo "$count frames, the rows went on after the server went away"
}

device=auto
extra=()
case "$case_name" in
  lost)
    printf 'device=auto\nrate=44100\nstereo=1\n' > "$work/config/solventia4/sound.conf"
    lost_server
    exit 0
    ;;
  default) ;;
  latency100) extra=(--env PULSE_LATENCY_MSEC=100) ;;
  alsa)
    ls /usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so >/dev/null 2>&1 ||
      skip "ALSA's pulse plugin is not installed (package libasound2-plugins)"
    device=pulse
    extra=(--env SDL_AUDIODRIVER=alsa)
    ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
printf 'device=%s\nrate=44100\nstereo=1\n' "$device" > "$work/config/solventia4/sound.conf"

"$build/solventia4-capture" --data "$build" --to "$((seconds + 5))" --wav "$work/reference.wav" >/dev/null

# A machine too busy to show frames on time cannot be measured: try again.
for attempt in 1 2 3; do
  status=0
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/solventia4-sync-check" --show "$build/solventia4" --data "$build" \
    --reference "$work/reference.wav" --work "$work" --seconds "$seconds" "${extra[@]}" || status=$?
  [ "$status" -ne 3 ] && break
  echo "attempt $attempt was not measurable"
done
if [ "$status" -eq 1 ] && [ -f "$work/events" ]; then
  echo "rows (seconds, picture - sound in ms):"
  cat "$work/events"
fi
[ "$status" -eq 2 ] && tail -20 "$work/show.out.err" "$work/pulse.log" 2>/dev/null
exit "$status"
