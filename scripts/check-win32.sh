#!/usr/bin/env bash
# Compile-checks every Win32 source (src/**/win32/*.cpp) with the mingw-w64
# cross compiler, since those sources are only built on Windows.
set -uo pipefail
cd "$(dirname "$0")/.."
cxx=x86_64-w64-mingw32-g++
command -v $cxx >/dev/null || { echo "missing $cxx (g++-mingw-w64-x86-64)"; exit 1; }
status=0
count=0
while IFS= read -r -d '' f; do
  count=$((count + 1))
  if ! $cxx -std=c++20 -fsyntax-only -Wall -Werror -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE \
      -Isrc -I"$(dirname "$f")" "$f"; then
    echo "FAILED: $f"
    status=1
  else
    echo "ok: $f"
  fi
done < <(find src -path '*/win32/*.cpp' -print0 | sort -z)
echo "$count Win32 sources checked"
[ "$count" -gt 0 ] || status=1
exit $status
