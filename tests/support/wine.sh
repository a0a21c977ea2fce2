#!/usr/bin/env bash
# Runs Windows test programs under Wine for CTest, in one prefix per build folder.
#   wine.sh init                  make the prefix (once; later calls reuse it)
#   wine.sh run EXE [ARGS ...]    run EXE in it (the CTest emulator); its exit code is the result
#   wine.sh hotkey EXE            press F1 on the X display while EXE waits for WM_HOTKEY
#   wine.sh stop                  end the prefix's wine server
# Environment: OMBRIX_WINEPREFIX (the prefix); OMBRIX_WIN_SDK_BIN (optional: the SDK's win64/bin,
# put on WINEPATH for the Qt and C library DLLs); OMBRIX_WINE_QT_ENV (optional, "QT_X=1 QT_Y=2").
# Wine does not pass QT_* from the Unix environment, so init writes them into the prefix's
# HKCU\Environment, which every program started in it inherits. No `cmd /c set ...` wrapper:
# Wine's cmd.exe was seen never returning after its program had ended.
# Exit 77 (skipped) when no Wine is installed.
set -uo pipefail
mode=${1:?mode}
shift

loader=""
for c in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)"; do
  [ -n "$c" ] && [ -x "$c" ] && { loader=$c; break; }
done
if [ -z "$loader" ]; then
  echo "Wine is not installed (wine64): skipped"
  exit 77
fi
server="$(dirname "$loader")/wineserver"
[ -x "$server" ] || server=$(command -v wineserver 2>/dev/null || echo wineserver)

: "${OMBRIX_WINEPREFIX:?the Wine prefix}"
export WINEPREFIX=$OMBRIX_WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko download prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree=;mshtml="

needs_display() {
  [ -n "${DISPLAY:-}" ] || { echo "needs the test X server (DISPLAY is not set)"; exit 1; }
}
needs_prefix() {
  [ -f "$WINEPREFIX/.ombrix-ready" ] || { echo "no Wine prefix at $WINEPREFIX (the prefix fixture)"; exit 1; }
}
# A Unix path as Wine's Z: drive sees it.
winpath() { local p; p=$(readlink -f "$1"); printf 'Z:%s' "${p//\//\\}"; }
reg_add() { "$loader" reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 || { echo "cannot set $1\\$2"; exit 1; }; }

case $mode in
  init)
    needs_display
    if [ ! -f "$WINEPREFIX/.ombrix-ready" ]; then
      rm -rf "$WINEPREFIX"
      mkdir -p "$WINEPREFIX"
      "$loader" wineboot --init >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
      # A crash prints its backtrace instead of waiting for a click on Wine's dialog.
      reg_add 'HKCU\Software\Wine\WineDbg' ShowCrashDialog REG_DWORD 0
      # Unmanaged windows: the X window manager must not move or resize
      # Wine's windows, as none does on Windows.
      reg_add 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ N
      touch "$WINEPREFIX/.ombrix-ready"
    fi
    # Written on every init: the values follow the build folder's configuration.
    # Qt's warnings go to stderr instead of OutputDebugString.
    reg_add 'HKCU\Environment' QT_FORCE_STDERR_LOGGING REG_SZ 1
    read -ra vars <<< "${OMBRIX_WINE_QT_ENV:-}"
    for v in "${vars[@]}"; do
      [ -n "$v" ] && reg_add 'HKCU\Environment' "${v%%=*}" REG_SZ "${v#*=}"
    done
    "$server" -w
    echo "Wine prefix ready: $WINEPREFIX"
    ;;
  run)
    needs_prefix
    [ -n "${OMBRIX_WIN_SDK_BIN:-}" ] && export WINEPATH=$(winpath "$OMBRIX_WIN_SDK_BIN")
    exec "$loader" "$@"
    ;;
  hotkey)
    needs_display
    needs_prefix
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
