#!/usr/bin/env bash
# Key to overlay first frame on every desktop the screenshot tool captures on,
# in one run: X11 (measure.sh on an X server of its own), then headless KWin
# (ScreenShot2, the KDE portal) and sway (screencopy, the wlroots portal)
# through wayland_latency. Prints each one's output, then one table of the
# first capture and the median of the rest, and each Wayland median against
# twice the X11 one. On X the first change should be the overlay's frame
# (the grown window shows the screen as it was until then); the probe also
# prints the colour it saw first, and the time until the overlay's dimming,
# so a flash of anything else shows. Both X figures are given, and each
# Wayland median against both.
#
#   bench/screenshot_latency/all.sh [--runs 20] [--display N]
set -uo pipefail
cd "$(dirname "$0")/../.."
runs=20 display=171
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
wl=build/bench/screenshot_latency/wayland_latency
[ -x "$wl" ] || { echo "build wayland_latency first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

bench/screenshot_latency/measure.sh --display "$display" --screen 1920x1080x24 --runs "$runs" | tee "$out/x11"
for mode in kwin-screenshot2 kwin-portal sway-screencopy sway-portal; do
  # One retry when a session of another run took a name or a file first.
  "$wl" "$mode" "$runs" >"$out/$mode" 2>&1 || "$wl" "$mode" "$runs" >"$out/$mode" 2>&1 || echo "$mode: failed twice, exit $?" >>"$out/$mode"
  cut -c1-400 "$out/$mode"
done

# GNOME's portal, reached through the desktop's own keybinding (install-deps.sh).
if command -v gnome-shell >/dev/null; then
  bench/screenshot_latency/gnome_portal.sh --runs "$runs" >"$out/gnome" 2>&1 || echo "gnome: failed, exit $?" >>"$out/gnome"
  cut -c1-400 "$out/gnome"
fi

first() { sed -n 's/^first: \([0-9.]*\) ms.*/\1/p' "$1" | tail -1; }
median() { sed -n 's/^median of the other [0-9]*: \([0-9.]*\) ms.*/\1/p' "$1" | tail -1; }
x11=$(median "$out/x11")
x11f=$(sed -n 's/^overlay frame: first \([0-9.]*\) ms, median of the other [0-9]*: \([0-9.]*\) ms.*/\1 \2/p' "$out/x11" | tail -1)
echo
echo "== key to overlay first frame, 1920 x 1080, $runs runs after the first"
printf '%-28s %10s %10s %s\n' "desktop, way" "first ms" "median ms" "median / X11 change, / X11 overlay frame"
ratio() {
  awk -v m="$1" -v x="$2" 'BEGIN { if (x > 0) printf "%.1fx%s", m / x, (m <= 2 * x ? "" : " (over 2x)"); else printf "-" }'
}
row() {
  local name=$1 file=$2 f m r
  f=$(first "$file"); m=$(median "$file")
  if [ -n "$m" ] && [ -n "$x11" ]; then r="$(ratio "$m" "$x11"), $(ratio "$m" "${x11f#* }")"; else r="-"; fi
  printf '%-28s %10s %10s %s\n' "$name" "${f:--}" "${m:-failed}" "$r"
}
row "X11 (shared memory)" "$out/x11"
printf '%-28s %10s %10s\n' "X11, overlay frame" "${x11f%% *}" "${x11f#* }"
row "KWin ScreenShot2" "$out/kwin-screenshot2"
row "KWin portal" "$out/kwin-portal"
row "sway screencopy" "$out/sway-screencopy"
row "sway portal" "$out/sway-portal"
if [ -f "$out/gnome" ]; then
  gf=$(sed -n 's/.*first capture \([0-9.]*\) ms.*/\1/p' "$out/gnome" | tail -1)
  gm=$(sed -n 's/.*median of [0-9]* \([0-9.]*\) ms.*/\1/p' "$out/gnome" | tail -1)
  gr=$( [ -n "$gm" ] && [ -n "$x11" ] && awk -v m="$gm" -v x="$x11" 'BEGIN { printf "%.1fx", m / x }' || echo -)
  printf '%-28s %10s %10s %s\n' "GNOME portal" "${gf:--}" "${gm:-failed}" "$gr"
else
  printf '%-28s %10s %10s %s\n' "GNOME portal" "-" "-" "(no gnome-shell: bash scripts/install-deps.sh)"
fi
