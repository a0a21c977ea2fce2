#!/usr/bin/env bash
# Key press to overlay on a headless GNOME Shell 43 session, as its users meet
# it: no shortcuts portal, the hotkey bound as the desktop's own custom
# keybinding (the one the settings menu's "Set Up in Desktop" writes) running
# the capture command, which asks the running copy; the picture from the
# Screenshot portal (its answer pre-seeded as "yes"). Timed from the key sent
# through a Mutter RemoteDesktop session to the overlay's start line (the
# overlay's first frame follows within a frame). Prints the first capture
# after start-up and the median of the next runs, in the same form as measure.sh.
#
#   bench/screenshot_latency/gnome_portal.sh [--runs 20]
#
# Needs gnome-shell, gnome-settings-daemon (gsd-media-keys), xdg-desktop-portal-gnome,
# dbus-daemon and Debian's python3 with GObject introspection (python3-gi):
# `bash scripts/install-deps.sh` installs them.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=20
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
app=$PWD/build/ombrix-toolbox
[ -x "$app" ] || { echo "build ombrix-toolbox first" >&2; exit 1; }
for tool in gnome-shell dbus-daemon gsettings /usr/libexec/gsd-media-keys; do
  command -v "$tool" >/dev/null || { echo "needs $tool (bash scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run"
mkdir -p "$work/home/Pictures"
# The system bus must allow eavesdropping: without it the shell's start timed
# out here (a D-Bus call while it made the background).
cat >"$work/system.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=$work/run/system_bus</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/><allow user="*"/></policy>
<auth>EXTERNAL</auth></busconfig>
CONF
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
# Settings in a key file of the session's own for every process of it.
export GSETTINGS_BACKEND=keyfile
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/run/bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/run/system_bus
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
dbus-daemon --config-file="$work/system.conf" --fork --print-pid >"$work/system.pid"
pids+=("$(cat "$work/system.pid")")
dbus-daemon --session --fork --address="$DBUS_SESSION_BUS_ADDRESS" --print-pid >"$work/session.pid"
pids+=("$(cat "$work/session.pid")")

shell_up() {
  gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell -m org.freedesktop.DBus.Properties.Get \
    org.gnome.Shell OverviewActive >/dev/null 2>&1
}
# One start in six hung here: 15 s each, three tries.
for attempt in 1 2 3; do
  (cd "$work" && exec gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x720 </dev/null >"$work/shell.log" 2>&1) &
  shell=$!
  for _ in $(seq 150); do shell_up && break; sleep 0.1; done
  shell_up && break
  kill "$shell" 2>/dev/null || true; wait "$shell" 2>/dev/null || true
  [ "$attempt" = 3 ] && { echo "GNOME Shell did not start" >&2; exit 1; }
done
pids+=("$shell")
export WAYLAND_DISPLAY=wayland-0
sleep 1
gsettings set org.gnome.desktop.session idle-delay 0
gsettings set org.gnome.desktop.interface enable-hot-corners false
gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell -m org.freedesktop.DBus.Properties.Set \
  org.gnome.Shell OverviewActive '<false>' >/dev/null
gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
  -m org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot '' "['yes']" >/dev/null

# The keybinding as the app writes it.
p=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/ombrix-toolbox/
gsettings set org.gnome.settings-daemon.plugins.media-keys custom-keybindings "['$p']"
gsettings set org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$p name 'Ombrix Toolbox screenshot'
gsettings set org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$p command "$app --capture"
gsettings set org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$p binding 'F1'
/usr/libexec/gsd-media-keys >"$work/media-keys.log" 2>&1 &
pids+=($!)
/usr/bin/python3 bench/screenshot_latency/gnome_input.py "$work/input" >"$work/input.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/input.log" 2>/dev/null && break; sleep 0.1; done

"$app" >"$work/app.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -S "$work/run/ombrix_broker_toolbox.sock" ] && break; sleep 0.1; done
sleep 3 # the layout, and gsd-media-keys' grab

overlays() { grep -c "ScreenshotOverlay initState started" "$work/app.log" || true; }
times=()
for n in $(seq 0 "$runs"); do
  before=$(overlays)
  t0=$(date +%s%N)
  echo "key 0xffbe" >"$work/input" # F1
  for _ in $(seq 1000); do [ "$(overlays)" -gt "$before" ] && break; sleep 0.005; done
  t1=$(date +%s%N)
  [ "$(overlays)" -gt "$before" ] || { echo "no overlay after F1 (capture $n)" >&2; tail -5 "$work/app.log" >&2; exit 1; }
  times+=($(( (t1 - t0) / 1000000 )))
  sleep 0.5
  echo "key 0xff1b" >"$work/input" # Escape
  sleep 1
done
first=${times[0]}
median=$(printf '%s\n' "${times[@]:1}" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}')
echo "GNOME portal (custom keybinding, GNOME Shell $(gnome-shell --version | awk '{print $3}')): first capture ${first} ms, median of ${runs} ${median} ms"
