#!/usr/bin/env bash
# Start to first visible frame: Ombrix Toolbox (A) against a bare Qt Quick
# Material window of the same size (B), started alternately on an X server of
# their own with a window manager, each app start with fresh folders, as at a
# login. Prints every pair, both medians and the ratio.
#
#   bench/startup/measure.sh [--display N] [--pairs 9] [--screen 1920x1080x24]
#
# Needs a build (build/ombrix-toolbox, build/bench/startup/{startup_probe,bare_quick_window}),
# Xvfb, openbox and dbus-launch.
set -euo pipefail
cd "$(dirname "$0")/../.."

display=171 pairs=9 screen=1920x1080x24
while [ $# -gt 0 ]; do
  case "$1" in
    --display) display=$2; shift 2 ;;
    --pairs) pairs=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
app=$PWD/build/ombrix-toolbox
bare=$PWD/build/bench/startup/bare_quick_window
probe=$PWD/build/bench/startup/startup_probe
for f in "$app" "$bare" "$probe"; do
  [ -x "$f" ] || { echo "build $(basename "$f") first" >&2; exit 1; }
done

. bench/private_desktop.sh

start_desktop "$display" "$screen"

mkdir -p "$work/home"
# Each start of the app gets new lock, data and config folders (a first start
# at login); the bare window needs none.
cat >"$work/app.sh" <<SCRIPT
#!/bin/sh
d=\$(mktemp -d "$work/run.XXXXXX")
mkdir -p "\$d/run" "\$d/data" "\$d/config" && chmod 700 "\$d/run"
XDG_RUNTIME_DIR="\$d/run" XDG_DATA_HOME="\$d/data" XDG_CONFIG_HOME="\$d/config" HOME="$work/home" \
  TMPDIR="\$d" QT_QPA_PLATFORM=xcb exec "$app" >"\$d/log" 2>&1
SCRIPT
chmod +x "$work/app.sh"
echo "== start to first frame, $screen: A = Ombrix Toolbox, B = bare Qt Quick Material window"
HOME="$work/home" QT_QPA_PLATFORM=xcb "$probe" "$pairs" "$work/app.sh" "$bare"
