#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Linux program and
# its suites in build/, then the Windows program, its installer and the
# Windows suites (under Wine) in build-win/. Starts its own Xvfb, window
# manager and D-Bus session when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/build-windows.sh --tests

cleanup() { [ -n "${own_pids:-}" ] && kill $own_pids 2>/dev/null || true; }
trap cleanup EXIT
own_pids=""
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { disp=$n; break; }
  done
  Xvfb :$disp -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  own_pids="$own_pids $!"
  export DISPLAY=:$disp
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  own_pids="$own_pids $!"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  eval "$(dbus-launch --sh-syntax)"
  own_pids="$own_pids $DBUS_SESSION_BUS_PID"
fi
export QT_QPA_PLATFORM=xcb
# The X11 suites test the X11 road; a Wayland desktop around them would send
# the app to the portal road. The Wayland suites start sessions of their own.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
status=0
(cd build && ctest --output-on-failure -j1 "$@") || status=1
(cd build-win && ctest --output-on-failure -j1 "$@") || status=1
exit $status
