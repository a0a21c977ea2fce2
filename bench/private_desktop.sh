# Sourced by the benches that drive the real program: a scratch folder ($work)
# and, on request, an X server of their own with openbox and a session bus.
# Everything started is listed in $pids and stopped, last first, on exit;
# $work goes too unless the sourcing script set keep=1.
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "${keep:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# start_desktop DISPLAY_NUMBER SCREEN (e.g. 1920x1080x24)
start_desktop() {
  Xvfb ":$1" -screen 0 "$2" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$1"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  pids+=($!)
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
  sleep 1
}
