#!/usr/bin/env bash
# Start-up to the first frame and F1 -> overlay, the Windows program under Wine
# beside the Linux program, in one run on this machine.
#
#   bench/wine/measure.sh [--starts 7] [--captures 10]
#
# Needs the Linux build (build/: ombrix-toolbox, bench/startup/*, bench/screenshot_latency/latency_probe)
# and the Windows build with its MSI (scripts/build-windows.sh, then the
# wine_helper target: cmake --build build-win --target wine_helper). The Wine
# prefix is the black-box suite's (build-win/wine-app), made here when missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
starts=7 captures=10
while [ $# -gt 0 ]; do
  case "$1" in
    --starts) starts=$2; shift 2 ;;
    --captures) captures=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
helper=""
for f in build-win/wine_helper.exe build-win/tests/wine_app/wine_helper.exe; do
  [ -f "$f" ] && { helper=$f; break; }
done
[ -n "$helper" ] || { echo "build the wine_helper target in build-win first" >&2; exit 1; }
python3 tests/wine_app/wine_app.py prefix --work build-win/wine-app --helper "$helper" \
  --msi "build-win/ombrix-toolbox-*-x64.msi" >/dev/null

free_display() {
  for n in $(seq "$1" 199); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { echo "$n"; return; }
  done
}
echo "== Linux: start-up to first frame (bench/startup)"
bash bench/startup/measure.sh --display "$(free_display 180)" --pairs "$starts" | tail -4
echo "== Linux: F1 -> overlay (bench/screenshot_latency)"
bash bench/screenshot_latency/measure.sh --display "$(free_display 185)" --runs "$captures" | tail -3
echo "== Windows program under Wine"
python3 bench/wine/measure.py --work build-win/wine-app --helper "$helper" --starts "$starts" --captures "$captures"
