#!/usr/bin/env bash
# Gathers the Windows program and what it loads into one folder:
#   deploy-windows.sh SDK EXE OUT
# - QML modules: those qmlimportscanner finds imported by the QML under src/
#   (and by the QML text inside the C++ sources), copied from the SDK;
# - plugins: the platform plugin, image formats and TLS backends of the Qt
#   modules the program links;
# - DLLs: the closure of the PE imports of the program and of every plugin,
#   taken from the SDK (system DLLs are not in it and stay out);
# - the Roboto font files (Windows has none; the program loads them at start)
#   and the app icon.
set -euo pipefail
sdk=$1
exe=$2
out=$3
repo=$(cd "$(dirname "$0")/.." && pwd)
win=$sdk/win64
objdump=x86_64-w64-mingw32-objdump
command -v $objdump >/dev/null || { echo "missing $objdump (binutils-mingw-w64-x86-64)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/qml" "$out/plugins" "$out/fonts"
cp "$exe" "$out/"
cp "$repo/windows/runner/resources/app_icon.ico" "$out/"
# Plugins and QML modules beside the program, whatever folder it is installed in.
printf '[Paths]\nPrefix = .\nPlugins = plugins\nQmlImports = qml\n' > "$out/qt.conf"

# --- QML modules ------------------------------------------------------------------
inline=$(mktemp -d)
trap 'rm -rf "$inline"' EXIT
# QML kept as text in C++ (R"(...)" literals with an import line): scanned too.
grep -rl --include='*.cpp' '^import Qt' "$repo/src" | while read -r f; do
  { grep -E '^import ' "$f"; echo 'QtObject {}'; } > "$inline/$(basename "$f" .cpp).qml"
done
"$sdk/host/libexec/qmlimportscanner" -rootPath "$repo/src" -rootPath "$inline" -importPath "$win/qml" \
  > "$inline/imports.json"
python3 - "$inline/imports.json" "$win/qml" > "$inline/modules" <<'EOF'
import json, os, sys
qml = os.path.realpath(sys.argv[2])
for m in json.load(open(sys.argv[1])):
    p = m.get("path")
    if m.get("type") == "module" and p and os.path.realpath(p).startswith(qml + os.sep):
        print(os.path.relpath(os.path.realpath(p), qml))
EOF
[ -s "$inline/modules" ] || { echo "qmlimportscanner found no QML module" >&2; exit 1; }
while read -r rel; do
  mkdir -p "$out/qml/$rel"
  # The module's own files; modules below it are listed (and copied) by themselves.
  find "$win/qml/$rel" -maxdepth 1 -type f -exec cp {} "$out/qml/$rel/" \;
done < "$inline/modules"

# --- DLL closure ----------------------------------------------------------------------
declare -A sdk_dll
for f in "$win"/bin/*.dll; do
  b=$(basename "$f")
  sdk_dll[${b,,}]=$f
done
declare -A seen
queue=()
imports() { $objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
add_imports_of() {
  local d name
  while read -r d; do
    name=${d,,}
    [ -n "${sdk_dll[$name]:-}" ] || continue   # a system DLL
    [ -n "${seen[$name]:-}" ] && continue
    seen[$name]=1
    queue+=("${sdk_dll[$name]}")
  done < <(imports "$1")
}

add_imports_of "$exe"
# The Qt modules the program links decide which plugins it loads.
linked=" ${!seen[*]} "
plugin_dirs=()
[[ $linked == *" qt6gui.dll "* ]] && plugin_dirs+=(platforms/qwindows.dll imageformats)
[[ $linked == *" qt6network.dll "* ]] && plugin_dirs+=(tls)
for p in "${plugin_dirs[@]}"; do
  mkdir -p "$out/plugins/$(dirname "$p")"
  if [ -d "$win/plugins/$p" ]; then
    mkdir -p "$out/plugins/$p"
    cp "$win/plugins/$p"/*.dll "$out/plugins/$p/"
  else
    cp "$win/plugins/$p" "$out/plugins/$p"
  fi
done
while read -r f; do
  add_imports_of "$f"
done < <(find "$out/plugins" "$out/qml" -name '*.dll')
i=0
while [ $i -lt ${#queue[@]} ]; do
  add_imports_of "${queue[$i]}"
  i=$((i + 1))
done
for f in "${queue[@]}"; do cp "$f" "$out/"; done

# --- fonts ------------------------------------------------------------------------------
fonts=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
[ -d "$fonts" ] || { echo "missing $fonts (fonts-roboto-unhinted)" >&2; exit 1; }
cp "$fonts"/Roboto-*.ttf "$out/fonts/"

n_dll=$(find "$out" -maxdepth 1 -name '*.dll' | wc -l)
n_mod=$(wc -l < "$inline/modules")
echo "Deployed into $out: $n_dll DLLs, $n_mod QML modules, $(du -sh "$out" | cut -f1)"
