#!/usr/bin/env bash
# Key press to overlay first frame, on an X server of its own, as a new user
# would meet it: the app freshly started, F1 pressed over another window.
# The first capture after start-up is reported apart; then the median of the
# next runs. With --peer, a widely used screenshot tool (flameshot, if
# installed) is timed the same way from its command line ("flameshot gui").
#
#   bench/screenshot_latency/measure.sh [--display N] [--screen 1920x1080x24] [--runs 20] [--peer]
#
# Needs a build (build/ombrix-toolbox, build/bench/screenshot_latency/latency_probe),
# Xvfb, openbox, xdotool and dbus-launch. The same figure on a headless KWin
# session (Wayland, the portals): build/bench/screenshot_latency/wayland_latency.
set -euo pipefail
cd "$(dirname "$0")/../.."

display=170 screen=1920x1080x24 runs=20 peer=0
while [ $# -gt 0 ]; do
  case "$1" in
    --display) display=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --peer) peer=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
app=build/ombrix-toolbox
probe=build/bench/screenshot_latency/latency_probe
[ -x "$app" ] && [ -x "$probe" ] || { echo "build ombrix-toolbox and latency_probe first" >&2; exit 1; }

. bench/private_desktop.sh

start_desktop "$display" "$screen"

mkdir -p "$work/run" "$work/data" "$work/config" "$work/tmp" "$work/home"
chmod 700 "$work/run"
echo "== Ombrix Toolbox, $screen, F1 to overlay first frame"
XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" \
  HOME="$work/home" QT_QPA_PLATFORM=xcb "$app" >"$work/app.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
  xdotool search --onlyvisible --name "Ombrix" >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 2
"$probe" "$((runs + 1))" "xdotool key F1" "xdotool key Escape"

if [ "$peer" = 1 ]; then
  if command -v flameshot >/dev/null; then
    echo "== flameshot gui (peer), $screen, command to overlay first frame"
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" flameshot >"$work/peer.log" 2>&1 &
    pids+=($!)
    sleep 3
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
      "$probe" "$((runs + 1))" "flameshot gui" "xdotool key Escape" || echo "peer run failed (see $work/peer.log)"
  else
    echo "== peer: flameshot is not installed"
  fi
fi
