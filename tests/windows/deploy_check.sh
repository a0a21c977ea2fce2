#!/usr/bin/env bash
# The deployed Windows folder holds everything the program loads:
#   deploy_check.sh DEPLOY
# every DLL that the program, its DLLs and its plugins import is beside the
# program or one that Windows itself has (as the run's Wine prefix shows);
# every QML module's plugin is there; the platform plugin, qt.conf, the icon
# and the fonts are there.
set -uo pipefail
deploy=$1
: "${OMBRIX_WINEPREFIX:?the Wine prefix}"
system=$OMBRIX_WINEPREFIX/drive_c/windows/system32
[ -d "$system" ] || { echo "no system32 in $OMBRIX_WINEPREFIX (the wine_prefix fixture)"; exit 1; }
[ -f "$deploy/ombrix-toolbox.exe" ] || { echo "no ombrix-toolbox.exe in $deploy (scripts/build-windows.sh)"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

declare -A have
for f in "$deploy"/*.dll "$system"/*.dll; do
  b=$(basename "$f")
  have[${b,,}]=1
done
checked=0
while read -r pe; do
  checked=$((checked + 1))
  while read -r dll; do
    # API sets: names the loader maps onto system DLLs, not files.
    case ${dll,,} in api-ms-win-*|ext-ms-win-*) continue ;; esac
    [ -n "${have[${dll,,}]:-}" ] || fail "${pe#$deploy/} imports $dll, which is neither deployed nor part of Windows"
  done < <(x86_64-w64-mingw32-objdump -p "$pe" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$deploy" -name '*.exe' -o -name '*.dll')

# A QML module's qmldir names its plugin; the engine loads it from beside the qmldir.
while read -r qmldir; do
  plugin=$(awk '$1 == "plugin" || $1 == "optional" && $2 == "plugin" {print ($1 == "plugin" ? $2 : $3)}' "$qmldir" | head -1)
  [ -z "$plugin" ] || [ -f "$(dirname "$qmldir")/$plugin.dll" ] || fail "${qmldir#$deploy/} names plugin $plugin, not deployed"
done < <(find "$deploy/qml" -name qmldir)

for f in qt.conf app_icon.ico plugins/platforms/qwindows.dll plugins/tls/qschannelbackend.dll \
         plugins/imageformats/qjpeg.dll fonts/Roboto-Regular.ttf fonts/Roboto-Medium.ttf fonts/Roboto-Bold.ttf; do
  [ -f "$deploy/$f" ] || fail "$f missing"
done
grep -qx 'QmlImports = qml' "$deploy/qt.conf" || fail "qt.conf does not point at qml/"

echo "$checked programs and DLLs checked, $failures failed"
[ $failures -eq 0 ]
