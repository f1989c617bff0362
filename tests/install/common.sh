# Shared by the install and package checks: sourced, not run. It makes $tmp
# (removed at exit); check DESCRIPTION COMMAND... counts a failure in
# $failures; run_show runs
# an installed show headless until its music starts, then ends it with
# SIGTERM as a viewer's Ctrl+C would.

# A temporary folder of the check's own, and no show left running after it.
tmp=$(mktemp -d)
show_pid=
cleanup() {
  [ -n "$show_pid" ] && kill -KILL "$show_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
  what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
contains() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }

# True once the process has a handler for SIGTERM (bit 15 of SigCgt), which
# the show installs when its window opens; before that SIGTERM would kill it.
catches_sigterm() {
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
  [ -n "$mask" ] || return 1
  low=${mask#"${mask%????}"}
  [ $((0x$low & 0x4000)) -ne 0 ]
}

# run_show OUT ERR CONFIG_HOME COMMAND...: sets show_started (yes or no) and
# show_status.
run_show() {
  out=$1 err=$2 config=$3
  shift 3
  env SDL_VIDEODRIVER=offscreen XDG_CONFIG_HOME="$config" SOLVENTIA_HZ=0 "$@" </dev/null >"$out" 2>"$err" &
  show_pid=$!
  # Waits for the show to reach its music with the window open; the bound
  # only keeps a broken show from hanging the test.
  show_started=no
  i=0
  while [ $i -lt 1200 ] && kill -0 "$show_pid" 2>/dev/null; do
    if contains "$out" "Uploading samples" && catches_sigterm "$show_pid"; then
      show_started=yes
      break
    fi
    sleep 0.1
    i=$((i + 1))
  done
  kill -TERM "$show_pid" 2>/dev/null
  wait "$show_pid"
  show_status=$?
  show_pid=
}
