#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 30; 0 runs none, where libFuzzer would run for
# ever) from the committed seeds. Fails on any crash,
# leak, hang or sanitizer report. Does nothing without clang.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FUZZ_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-30}"
JOBS="${JOBS:-$(nproc)}"

if [ "$SECONDS_EACH" = 0 ]; then
  echo "fuzz: FUZZ_SECONDS=0, no fuzz runs"
  exit 0
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, skipping the fuzz runs"
  exit 0
fi
if [ ! -f "$FUZZ_DIR/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_DIR" -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$FUZZ_DIR" -j"$JOBS" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
names=()
for seeds in "$ROOT"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  binary="$FUZZ_DIR/fuzz_$name"
  [ -x "$binary" ] || continue
  mkdir -p "$work/$name/corpus" "$work/$name/crashes"
  cp -r "$seeds"/. "$work/$name/corpus/"
  (cd "$work/$name" && "$binary" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$work/$name/crashes/" corpus >"$work/$name/log" 2>&1) &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/${names[$i]}/log" | tail -1)"
  else
    failed=1
    echo "fuzz ${names[$i]}: FAILED" >&2
    tail -40 "$work/${names[$i]}/log" >&2
    mkdir -p "$ROOT/build/fuzz-crashes"
    cp "$work/${names[$i]}"/crashes/* "$ROOT/build/fuzz-crashes/" 2>/dev/null || true
  fi
done
exit "$failed"
