#!/usr/bin/env bash
# Builds the calculator's pure code and check_calculator.cpp for i386 (32-bit `long`, as on
# Windows) and runs it. Where the kernel cannot start i386 programs, qemu-i386 runs it.
# Usage: run.sh <source root> <work folder>
set -euo pipefail
src=$1
work=$2
mkdir -p "$work"
cxx=(g++)
command -v ccache >/dev/null && cxx=(ccache g++)
out="$work/check_calculator_i386"
"${cxx[@]}" -m32 -static -std=c++20 -O1 -Wall -Wextra -I"$src/src" \
  "$src/tests/calculator/long32/check_calculator.cpp" \
  "$src/src/calculator/rational.cpp" "$src/src/calculator/expression_parser.cpp" \
  "$src/src/calculator/math_display.cpp" \
  -lgmpxx -lgmp -o "$out"
if "$out" 2>/dev/null; then
  exit 0
else
  rc=$?
  # 126: the kernel cannot run the binary (no i386 support): run it in user-mode emulation.
  [ "$rc" -eq 126 ] || exit "$rc"
fi
exec qemu-i386 "$out"
