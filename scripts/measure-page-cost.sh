#!/usr/bin/env bash
# The web page's CPU cost in headless Chromium at 70 frames a second: every
# process of the browser summed over a stretch of the show (see
# scripts/page-cost.mjs for the options). Chromium plays into a private
# PulseAudio server (its own runtime folder and socket, a null sink), so the
# sound and its worklet run as they would for a listener; its own profile
# folder and the page's server on a port of its own.
#   measure-page-cost.sh PAGE_DIR [page-cost.mjs options]
#   NO_SOUND=1: no sound server at all (the page then runs on the "No sound" clock)
set -euo pipefail
page="$(cd "$1" && pwd)"
shift
here="$(cd "$(dirname "$0")" && pwd)"

. "$here/private-pulse.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/solventia-page-cost.XXXXXX")"
server_pid=""
cleanup() {
  stop_private_pulse
  rm -rf "$work"
}
trap cleanup EXIT

[ -n "${NO_SOUND:-}" ] || start_private_pulse float32le
node "$here/page-cost.mjs" "$page" "$@"
