# A private PulseAudio server for the sync measurements (sourced, not run):
# its own runtime folder, state and socket under $work, a null sink named
# "sync", never the user's server or session. Sets server_pid; the caller's
# clean-up stops it.
#   start_private_pulse SAMPLE_FORMAT    (s16le or float32le)
start_private_pulse() {
  mkdir -p "$work/run" "$work/home" "$work/state"
  chmod 700 "$work/run"
  unset PULSE_SINK PULSE_SOURCE PULSE_LATENCY_MSEC PULSE_COOKIE PULSE_PROP DBUS_SESSION_BUS_ADDRESS
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PULSE_RUNTIME_PATH="$work/run/pulse" \
    PULSE_STATE_PATH="$work/state" PULSE_SERVER="unix:$work/native"
  pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --realtime=no --high-priority=no \
    --log-target="file:$work/pulse.log" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$work/native" \
    -L "module-null-sink sink_name=sync rate=44100 format=$1 channels=2" &
  server_pid=$!
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/pulse.log" >&2; echo "the private PulseAudio server did not start" >&2; exit 1; }
    sleep 0.1
  done
  pactl info >/dev/null 2>&1 || { echo "the private PulseAudio server does not answer" >&2; exit 1; }
}

# Stops the server start_private_pulse started, if it runs (for the caller's
# clean-up).
stop_private_pulse() {
  if [ -n "${server_pid:-}" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
