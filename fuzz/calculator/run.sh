#!/usr/bin/env bash
# Builds the calculator's fuzz targets with clang-14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs both for the given number of seconds each
# (default 60), side by side. Findings land in out/<target>/ as crash-*/timeout-* files.
# Usage: fuzz/calculator/run.sh [seconds] [evaluate|raw_string ...]
# The time limit per input is generous because the machine is shared: a stall of the
# whole process is not a hang of the code under test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../../src" && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(evaluate raw_string)
out="$here/out"
mkdir -p "$out"

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$src")
libs=(-lgmpxx -lgmp)
core=("$src/calculator/rational.cpp" "$src/calculator/expression_parser.cpp" "$src/calculator/math_display.cpp")

for t in "${targets[@]}"; do
  clang++-14 "${flags[@]}" "$here/fuzz_$t.cpp" "${core[@]}" "${libs[@]}" -o "$out/fuzz_$t"
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_release_to_os_interval_ms=-1}"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/$t/corpus"
  (cd "$out/$t" && exec nice -n 10 "$out/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$out/$t/" \
      corpus "$here/corpus/$t" >"$out/$t/fuzz.log" 2>&1) &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for t in "${targets[@]}"; do
  echo "== $t"; grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|Done)|ERROR|SUMMARY" "$out/$t/fuzz.log" || true
done
exit $status
