#!/usr/bin/env bash
# Cross-builds the Windows program with the mingw-w64 Qt SDK, deploys it into
# build-win/deploy/ (the program and everything it loads) and packs the MSI.
#   build-windows.sh [--tests] [cmake options ...]
#     --tests   also build the Windows test executables (run by ctest under Wine)
# The SDK tarball is looked for in $OMBRIX_WIN_SDK_DIR, else ../shared/win-sdk
# beside the repository, else /work/shared/win-sdk. It is unpacked once into
# the user's cache folder and reused while its checksum is the same.
# Prints the folders it made: OMBRIX_WIN_SDK=..., OMBRIX_WIN_DEPLOY=..., OMBRIX_WIN_MSI=...
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

tests=OFF
if [ "${1:-}" = "--tests" ]; then tests=ON; shift; fi
build=${OMBRIX_WIN_BUILD_DIR:-$repo/build-win}

# --- the SDK ------------------------------------------------------------------
sdk_src=""
for d in "${OMBRIX_WIN_SDK_DIR:-}" "$repo/../shared/win-sdk" /work/shared/win-sdk; do
  [ -n "$d" ] && [ -f "$d/SHA256SUMS" ] && { sdk_src=$(cd "$d" && pwd); break; }
done
[ -n "$sdk_src" ] || { echo "Windows SDK not found (set OMBRIX_WIN_SDK_DIR)" >&2; exit 1; }
sum=$(awk 'NR==1 {print $1}' "$sdk_src/SHA256SUMS")
tarball=$(awk 'NR==1 {print $2}' "$sdk_src/SHA256SUMS")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/ombrix
sdk=$cache/win-sdk-${sum:0:16}
ready() { [ -f "$sdk/.unpacked" ] && cmp -s "$sdk/.unpacked" "$sdk_src/SHA256SUMS"; }
if ! ready; then
  echo "Unpacking the Windows SDK into $sdk"
  (cd "$sdk_src" && sha256sum --quiet -c SHA256SUMS) || { echo "SDK checksum mismatch" >&2; exit 1; }
  mkdir -p "$cache"
  tmp=$(mktemp -d "$cache/.unpack-XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  tar -C "$tmp" -xJf "$sdk_src/$tarball"
  cp "$sdk_src/SHA256SUMS" "$tmp/.unpacked"
  if ! ready; then
    # An unfinished folder of an interrupted run goes first; a run that
    # finished meanwhile keeps its own.
    if [ -e "$sdk" ]; then
      stale=$(mktemp -u "$sdk.stale-XXXXXX")
      mv -T "$sdk" "$stale" && rm -rf "$stale"
    fi
    mv -T "$tmp" "$sdk" 2>/dev/null || ready || exit 1
  fi
  rm -rf "$tmp"
  trap - EXIT
fi

# --- build ----------------------------------------------------------------------
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
jobs=${OMBRIX_WIN_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$sdk/win64-toolchain.cmake" -DQT_HOST_PATH="$sdk/host" \
  -DOMBRIX_BUILD_TESTS=$tests -DOMBRIX_BUILD_BENCH=OFF "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j"$jobs"

# --- deployment and MSI -----------------------------------------------------------
bash scripts/deploy-windows.sh "$sdk" "$build/ombrix-toolbox.exe" "$build/deploy"
bash scripts/make-msi.sh "$build/deploy" "$build"

echo "OMBRIX_WIN_SDK=$sdk"
echo "OMBRIX_WIN_DEPLOY=$build/deploy"
echo "OMBRIX_WIN_MSI=$(ls "$build"/ombrix-toolbox-*.msi)"
