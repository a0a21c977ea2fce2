#!/usr/bin/env bash
# Compile-checks every source of src/ as it is built on Windows: the mingw-w64
# cross compiler with the installed Qt headers, so Q_OS_WIN branches and the
# win32/ folders are taken and the x11/ folders are left out (they are not
# built there). Every warning fails the check, apart from the notes that Qt's
# headers give here about functions redeclared without dllimport.
#   check-win32.sh [file.cpp ...]   (no files: every source)
set -uo pipefail
cd "$(dirname "$0")/.."
cxx=x86_64-w64-mingw32-g++-posix
command -v $cxx >/dev/null || cxx=x86_64-w64-mingw32-g++
command -v $cxx >/dev/null || { echo "missing x86_64-w64-mingw32-g++ (g++-mingw-w64-x86-64)"; exit 1; }

qt=/usr/include/x86_64-linux-gnu/qt6
[ -d "$qt/QtCore" ] || { echo "missing Qt 6 headers in $qt"; exit 1; }

# Third-party headers the sources use, without the rest of the Linux include
# folder (whose C library headers must not mix with mingw's).
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
for h in png.h pngconf.h pnglibconf.h zlib.h zconf.h gmpxx.h qpdf; do
  ln -s "/usr/include/$h" "$shim/$h"
done
ln -s /usr/include/x86_64-linux-gnu/gmp.h "$shim/gmp.h"
# The header CMake writes from app_version.h.in.
sed -e 's/@PROJECT_VERSION@/0.0.0/' -e 's/@OMBRIX_UPDATE_HOST@/updates.example/' src/app/app_version.h.in \
  > "$shim/app_version.h"

includes=(-isystem "$shim" -Isrc)
for d in src/*/; do includes+=(-I"${d%/}"); done
includes+=(-I"$qt")
for m in QtCore QtGui QtNetwork QtQml QtQmlIntegration QtQmlModels QtQuick QtQuickControls2 QtWidgets; do
  includes+=(-I"$qt/$m")
done

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -d '' files < <(find src -name '*.cpp' -not -path '*/x11/*' -not -path '*/wayland/*' -not -path '*/portal/*' -print0 | sort -z)
fi

# Two at a time: each file parses most of Qt Quick's headers.
jobs=${OMBRIX_CHECK_JOBS:-2}
check_one() {
  local f=$1 log rc stray
  log=$($cxx -std=c++20 -fsyntax-only -Wall -Wextra -Werror -Wno-error=attributes \
      -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00 -DPOINTERHOLDER_TRANSITION=4 \
      "${includes[@]}" -I"$(dirname "$f")" "$f" 2>&1)
  rc=$?
  # Qt's headers redeclare a few functions without their dllimport: the only
  # warning let through.
  stray=$(printf '%s\n' "$log" | grep 'warning:' | grep -v 'redeclared without dllimport attribute')
  if [ $rc -ne 0 ] || [ -n "$stray" ]; then
    printf '%s\nFAILED: %s\n' "$log" "$f"
    return 1
  fi
  echo "ok: $f"
}
export -f check_one
export cxx
export includes_list="${includes[*]}"

status=0
printf '%s\0' "${files[@]}" \
  | xargs -0 -n1 -P"$jobs" bash -c 'includes=($includes_list); check_one "$1"' _ || status=1
echo "${#files[@]} sources checked for Windows"
[ "${#files[@]}" -gt 0 ] || status=1
exit $status
