#!/usr/bin/env bash
# Runs the Win32 test programs under Wine for CTest.
#   run-wine.sh PREFIX init          create the private Wine prefix (first run only)
#   run-wine.sh PREFIX run EXE ...   run one test program; its exit code is the result
#   run-wine.sh PREFIX hotkey EXE    press F1 on the X display while EXE waits for WM_HOTKEY
#   run-wine.sh PREFIX stop          end the prefix's wine server
# Exit 77 (skipped) only when no Wine is installed.
set -uo pipefail
prefix=$1
mode=$2
shift 2

loader=""
for c in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)" "$(command -v wine 2>/dev/null)"; do
  [ -n "$c" ] && [ -x "$c" ] && { loader=$c; break; }
done
if [ -z "$loader" ]; then
  echo "Wine is not installed (wine64): skipped"
  exit 77
fi
server="$(dirname "$loader")/wineserver"
[ -x "$server" ] || server=$(command -v wineserver 2>/dev/null || echo wineserver)

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko download prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree=;mshtml="

needs_display() {
  if [ -z "${DISPLAY:-}" ]; then
    echo "needs the test X server (DISPLAY is not set)"
    exit 1
  fi
}

case $mode in
  init)
    needs_display
    if [ ! -f "$prefix/.ombrix-ready" ]; then
      mkdir -p "$prefix"
      "$loader" wineboot --init >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
      # Unmanaged windows: the X window manager must not move or resize
      # Wine's windows, as none does on Windows.
      "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 \
        || { echo "cannot set the X11 driver's Managed value"; exit 1; }
      touch "$prefix/.ombrix-ready"
    fi
    echo "Wine prefix ready: $prefix"
    ;;
  run)
    needs_display
    exec "$loader" "$@"
    ;;
  hotkey)
    needs_display
    command -v xdotool >/dev/null || { echo "missing xdotool"; exit 1; }
    out=$(mktemp)
    "$loader" "$1" wait-f1 20000 >"$out" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
      grep -q '^ready' "$out" && break
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
    # Wine turns a key into WM_HOTKEY only when one of its own windows has
    # the keyboard focus (it grabs nothing on the X server).
    win=$(xdotool search --name '^ombrix hotkey focus$' 2>/dev/null | head -1)
    [ -n "$win" ] && xdotool windowfocus --sync "$win" 2>/dev/null
    for _ in 1 2 3; do
      kill -0 $pid 2>/dev/null || break
      xdotool key F1
      sleep 1
    done
    wait $pid
    rc=$?
    cat "$out"
    rm -f "$out"
    exit $rc
    ;;
  stop)
    "$server" -k 2>/dev/null
    exit 0
    ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
