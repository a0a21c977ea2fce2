#!/usr/bin/env bash
# Packs a deployed Windows folder (scripts/deploy-windows.sh) into an MSI with wixl.
#   make-msi.sh DEPLOY OUTDIR [VERSION]
# VERSION defaults to the project's version (CMakeLists.txt); the file is
# OUTDIR/ombrix-toolbox-VERSION-x64.msi.
set -euo pipefail
deploy=$(cd "$1" && pwd)
outdir=$2
repo=$(cd "$(dirname "$0")/.." && pwd)
version=${3:-$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")}
[ -n "$version" ] || { echo "no project version found" >&2; exit 1; }
command -v wixl >/dev/null || { echo "missing wixl (package wixl)" >&2; exit 1; }
[ -f "$deploy/ombrix-toolbox.exe" ] || { echo "no ombrix-toolbox.exe in $deploy" >&2; exit 1; }

mkdir -p "$outdir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$deploy" && find * -type f | LC_ALL=C sort) \
  | wixl-heat -p "" --directory-ref INSTALLDIR --component-group DeployedFiles \
      --var var.SourceDir --win64 -x ombrix-toolbox.exe > "$work/files.wxs"
msi=$outdir/ombrix-toolbox-$version-x64.msi
# wixl takes source paths relative to its working folder only.
(cd "$deploy" && wixl -a x64 -D Version="$version" -D SourceDir=. -D Win64=yes \
  -o "$work/out.msi" "$repo/packaging/windows/ombrix-toolbox.wxs" "$work/files.wxs")
mv "$work/out.msi" "$msi"
echo "MSI: $msi ($(du -h "$msi" | cut -f1))"
