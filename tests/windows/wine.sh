#!/usr/bin/env bash
# Runs the cross-built Windows programs under Wine for CTest.
#   wine.sh init                  make the run's Wine prefix (once; later calls reuse it)
#   wine.sh run EXE [ARGS ...]    run EXE in it (the CTest emulator); its exit code is the result
#                                 (ARGS without spaces or cmd's special characters)
#   wine.sh stop                  end the prefix's wine server
# Environment: OMBRIX_WINEPREFIX (the prefix), OMBRIX_WIN_SDK_BIN (the SDK's win64/bin, for the
# Qt and C library DLLs), OMBRIX_WINE_QT_ENV ("QT_X=1 QT_Y=2": QT_* variables for the program;
# Wine does not pass QT_* from the Unix environment, so they are set inside the Windows process).
set -uo pipefail
mode=$1
shift

loader=""
for c in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)"; do
  [ -n "$c" ] && [ -x "$c" ] && { loader=$c; break; }
done
[ -n "$loader" ] || { echo "Wine is not installed (wine64)"; exit 1; }
server="$(dirname "$loader")/wineserver"
[ -x "$server" ] || server=$(command -v wineserver 2>/dev/null || echo wineserver)

: "${OMBRIX_WINEPREFIX:?the Wine prefix}"
export WINEPREFIX=$OMBRIX_WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko download prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree=;mshtml="

# A Unix path as Wine's Z: drive sees it.
winpath() { local p; p=$(readlink -f "$1"); printf 'Z:%s' "${p//\//\\}"; }

case $mode in
  init)
    [ -n "${DISPLAY:-}" ] || { echo "needs the test X server (DISPLAY is not set)"; exit 1; }
    if [ ! -f "$WINEPREFIX/.ombrix-ready" ]; then
      rm -rf "$WINEPREFIX"
      mkdir -p "$WINEPREFIX"
      "$loader" wineboot --init >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
      # A crash prints its backtrace instead of waiting for a click on Wine's dialog.
      "$loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 \
        || { echo "cannot turn off the crash dialog"; exit 1; }
      "$server" -w
      touch "$WINEPREFIX/.ombrix-ready"
    fi
    echo "Wine prefix ready: $WINEPREFIX"
    ;;
  run)
    [ -f "$WINEPREFIX/.ombrix-ready" ] || { echo "no Wine prefix at $WINEPREFIX (the wine_prefix fixture)"; exit 1; }
    exe=$1
    shift
    [ -n "${OMBRIX_WIN_SDK_BIN:-}" ] && export WINEPATH=$(winpath "$OMBRIX_WIN_SDK_BIN")
    # cmd's `set` puts the QT_* variables into the program's environment;
    # Qt's warnings go to stderr instead of OutputDebugString.
    line="set QT_FORCE_STDERR_LOGGING=1"
    read -ra vars <<< "${OMBRIX_WINE_QT_ENV:-}"
    for v in "${vars[@]}"; do
      [ -n "$v" ] && line+="&& set $v"
    done
    line+="&& $(winpath "$exe")"
    # Wine would pass quotes on literally: arguments go bare (no spaces in them).
    for a in "$@"; do line+=" $a"; done
    exec "$loader" cmd /c "$line"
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
