#!/usr/bin/env bash
# Installs what is missing, builds and starts Ombrix Toolbox.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting a virtual one (Xvfb :42) with openbox." >&2
  Xvfb :42 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  export DISPLAY=:42
  sleep 1
  openbox >/dev/null 2>&1 &
fi
# Global hotkeys and screen capture are X11 services: under a Wayland session
# they come through XWayland, so run on xcb when XWayland is there.
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=xcb
fi
exec ./build/ombrix-toolbox
