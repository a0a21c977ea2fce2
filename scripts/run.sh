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
# On a Wayland session the app draws natively on Wayland and takes the screen
# copy and the hotkey from the desktop portals (it chooses that itself).
exec ./build/ombrix-toolbox
