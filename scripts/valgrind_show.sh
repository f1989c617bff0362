#!/usr/bin/env bash
# A whole run of the show under valgrind's memcheck: headless, from the
# generated data, ended with SIGTERM a few seconds into the show. Fails on
# any invalid access and on any leak that is not a system library's own
# (those are listed in tests/valgrind.supp).
#   scripts/valgrind_show.sh SHOW-BINARY DATA-FOLDER
set -euo pipefail
show="$(realpath "$1")"
data="$(realpath "$2")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed: skipped"
  exit 0
fi

work=$(mktemp -d)
trap 'kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
ln -s "$data/pvorn.qpk" "$work/pvorn.qpk"
ln -s "$data/pump2.xm" "$work/pump2.xm"
mkdir -p "$work/config/solventia4"
echo "device=none" >"$work/config/solventia4/sound.conf"

cd "$work"
XDG_CONFIG_HOME="$work/config" SDL_VIDEODRIVER=offscreen SOLVENTIA_HZ=0 \
  valgrind --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
  --errors-for-leak-kinds=definite,indirect --track-fds=no --num-callers=30 \
  --suppressions="$root/tests/valgrind.supp" --log-file="$work/memcheck.log" \
  "$show" /n </dev/null >"$work/console" 2>"$work/errors" &
pid=$!

# Generous deadlines, only so that a hang fails instead of blocking.
for _ in $(seq 1 600); do
  grep -q "Uploading samples" "$work/console" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 1
done
if ! grep -q "Uploading samples" "$work/console"; then
  echo "the show never got to its music under valgrind" >&2
  cat "$work/console" "$work/errors" "$work/memcheck.log" >&2
  exit 1
fi
sleep 5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
if [ "$status" -ne 1 ]; then
  echo "exit status $status, not 1 (99: memcheck found errors)" >&2
  cat "$work/memcheck.log" >&2
  exit 1
fi
if ! grep -q "just mind its impact on you" "$work/console"; then
  echo "the show did not close normally after SIGTERM" >&2
  cat "$work/console" >&2
  exit 1
fi
grep -E "ERROR SUMMARY|definitely lost|indirectly lost" "$work/memcheck.log" || true
echo "passed"
