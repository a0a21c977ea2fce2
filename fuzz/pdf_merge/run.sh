#!/usr/bin/env bash
# Builds the merge's fuzz targets with clang-14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, seeds them with the merge tests' fixtures, then runs
# both for the given number of seconds each (default 60), side by side.
# Usage: fuzz/pdf_merge/run.sh [seconds] [append_pdf|append_image ...]
# Findings land in out/<target>/ as crash-*/timeout-*/oom-* files. Extra libFuzzer
# flags come from $FUZZ_FLAGS (for example "-fork=1 -ignore_crashes=1" to go on
# after a finding).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(append_pdf append_image)
out="$here/out"
mkdir -p "$out"

qt=$(pkg-config --cflags Qt6Core Qt6Gui libqpdf)
qtlibs=$(pkg-config --libs Qt6Core Qt6Gui libqpdf)
# Qt wants position-independent code; the merge code is built with the sanitizers,
# the system's Qt and qpdf are not.
# C++17: clang-14 with this libstdc++ cannot build qpdf's JSON header as C++20.
flags=(-std=c++17 -g -O1 -fPIC -fno-omit-frame-pointer -DPOINTERHOLDER_TRANSITION=4
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root/src" -I"$root/src/pdf_merge" $qt)
core=("$root/src/pdf_merge/merge_document.cpp" "$root/src/pdf_merge/image_embedding.cpp" "$root/src/pdf_merge/image_preparation.cpp"
      "$root/src/pdf_merge/page_placement.cpp" "$root/src/pdf_merge/jpeg_stream.cpp" "$root/src/pdf_merge/file_list.cpp")

for t in "${targets[@]}"; do
  clang++-14 "${flags[@]}" "$here/fuzz_$t.cpp" "${core[@]}" $qtlibs -lpng16 -lz -o "$out/fuzz_$t"
done

# Seeds: the tests' own fixtures, written by a small program.
seeds="$out/seeds"
if [ ! -d "$seeds/append_image" ]; then
  g++ -std=c++20 -O1 -fPIC -DPOINTERHOLDER_TRANSITION=4 -I"$root/tests" $qt "$here/make_seeds.cpp" \
      $qtlibs -lpng16 -ljpeg -o "$out/make_seeds"
  "$out/make_seeds" "$seeds/append_pdf" "$seeds/append_image"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_release_to_os_interval_ms=-1:detect_leaks=0}"
export QT_QPA_PLATFORM=offscreen
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/$t/corpus"
  # 64 KiB inputs let a small PNG claim a large picture; memory is capped per
  # process well above the merge's own decode limit. The time limit is wall-clock
  # at the lowest priority on a shared machine: a starved process is not a hang
  # (a 44-second "timeout" here reran in 0.4 s), so it is generous.
  (cd "$out/$t" && exec nice -n 19 "$out/fuzz_$t" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=3072 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/$t/" ${FUZZ_FLAGS:-} \
      corpus "$seeds/$t" >"$out/$t/fuzz.log" 2>&1) &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for t in "${targets[@]}"; do
  echo "== $t"; grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|Done)|ERROR|SUMMARY" "$out/$t/fuzz.log" || true
done
exit $status
