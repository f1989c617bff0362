#!/usr/bin/env bash
# Picture against sound on the web page, measured as tests/sync/run_sync.sh
# measures the native show: a private PulseAudio server (its own runtime
# folder and socket, a null sink, never the user's server), a headed
# Chromium on its own Xvfb display playing the page "/n" into it, the sink
# recorded and compared row by row by solventia4-sync-check. The picture's
# times are the page's own (see scripts/page-sync-show.mjs).
#   measure-page-sync.sh BUILD_DIR WEB_BUILD_DIR [SECONDS]
# PAGE_SHOWN=raf takes the animation frame's time itself instead of one
# display frame after it. The sync check's goals are the native ones: its
# exit status says whether those hold; the page's goal is the mean.
set -euo pipefail
build="$(cd "$1" && pwd)"
web="$(cd "$2" && pwd)"
seconds="${3:-60}"
here="$(cd "$(dirname "$0")" && pwd)"

. "$here/private-pulse.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/solventia-page-sync.XXXXXX")"
server_pid=""
cleanup() {
  stop_private_pulse
  [ -n "${SYNC_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

start_private_pulse float32le
export PAGE_DIR="$web/page"

"$build/solventia4-capture" --data "$build" --to "$((seconds + 5))" --wav "$work/reference.wav" >/dev/null
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/solventia4-sync-check" --show "$here/page-sync-show.mjs" \
  --data "$build" --reference "$work/reference.wav" --work "$work" --seconds "$seconds" --float 1 || status=$?
cat "$work/show.out" "$work/show.out.err" 2>/dev/null | grep -v '^$' | tail -5
exit "$status"
