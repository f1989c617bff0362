#!/usr/bin/env bash
# How long the window's sound kit takes to seek over each real sound path:
# a private PulseAudio server (its own runtime folder and socket, a null
# sink, never the user's server), the benchmark BM_SoundKitSeekAnywhere run
# through SDL's PulseAudio driver and through SDL's ALSA driver into ALSA's
# pulse plugin. Prints each path's median and longest seek.
#   scripts/measure-sound-seek.sh [BUILD_DIR]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
bench="$build/solventia4-bench"
[ -x "$bench" ] || { echo "no $bench: configure with -DBUILD_BENCH=ON and build" >&2; exit 1; }
work="$(mktemp -d /tmp/solventia4-sound-seek-XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/private-pulse.sh"
start_private_pulse s16le

for path in pulse alsa; do
  if [ "$path" = alsa ] && ! ls /usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so >/dev/null 2>&1; then
    echo "alsa: skipped, ALSA's pulse plugin is not installed (package libasound2-plugins)"
    continue
  fi
  SOLVENTIA_BENCH_SOUND="$path" "$bench" --benchmark_filter=SoundKitSeekAnywhere --benchmark_format=json \
    2>/dev/null > "$work/$path.json"
  python3 - "$path" "$work/$path.json" <<'PY'
import json, sys
path, file = sys.argv[1], sys.argv[2]
for b in json.load(open(file))["benchmarks"]:
    if "error_occurred" in b:
        print(f"{path}: {b.get('error_message', 'failed')}")
    else:
        print(f"{path}: median {b['median_ms']:.1f} ms, longest {b['max_ms']:.1f} ms over {b['iterations']} seeks")
PY
done
