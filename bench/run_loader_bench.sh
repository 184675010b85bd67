#!/usr/bin/env bash
# Loader throughput and memory on a large drawing: builds the release tools, generates a
# 100 MiB text DXF and its binary twin into bench-data/ (once; delete them to regenerate),
# runs the loader benchmarks and measures the peak memory of `tavrin info`.
#   TAVRIN_BENCH_SIZE_MB  size of the generated drawing in MiB (default 100)
#   TAVRIN_BENCH_JOBS     build parallelism (default 2)
# Extra arguments go to the benchmark, e.g. --benchmark_filter=ReadTags.
set -euo pipefail
cd "$(dirname "$0")/.."

size_mb=${TAVRIN_BENCH_SIZE_MB:-100}
jobs=${TAVRIN_BENCH_JOBS:-2}
data=bench-data
text=$data/big.dxf
binary=$data/big_bin.dxf
results=$data/loader_bench.json

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target tavrin_gen_dxf tavrin_bench_loader tavrin

mkdir -p "$data"
if [[ -s $text && -s $binary ]]; then
  echo "Using the existing $text and $binary"
else
  build/release/bench/tavrin_gen_dxf --size-mb "$size_mb" --out "$text" --binary-out "$binary"
fi

TAVRIN_BENCH_DXF=$text TAVRIN_BENCH_DXF_BINARY=$binary \
  build/release/bench/tavrin_bench_loader \
  --benchmark_out="$results" --benchmark_out_format=json "$@"

# Peak resident memory of the whole command-line read, in KiB.
peak_rss_kb() {
  local log=$data/time_$(basename "$1").txt status=0
  /usr/bin/time -v build/release/host/tavrin info "$1" >/dev/null 2>"$log" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "tavrin info $1 failed with status $status (see $log)" >&2
    echo 0
    return
  fi
  awk -F': ' '/Maximum resident set size/ {print $2}' "$log"
}
text_rss=$(peak_rss_kb "$text")
binary_rss=$(peak_rss_kb "$binary")

mib_per_s() {
  jq -r --arg name "$1" \
    '(([.benchmarks[] | select(.name | startswith($name)) | .bytes_per_second][0]) // 0) / 1048576' \
    "$results"
}
ceiling=$(mib_per_s BM_LineSplitCeiling)
tags_text=$(mib_per_s BM_ReadTags/text)
tags_text1=$(mib_per_s BM_ReadTags/text_1thread)
dxf_text1=$(mib_per_s BM_ReadDxf/text_1thread)
tags_binary=$(mib_per_s BM_ReadTags/binary)
dxf_text=$(mib_per_s BM_ReadDxf/text)
dxf_binary=$(mib_per_s BM_ReadDxf/binary)
text_bytes=$(stat -c %s "$text")
binary_bytes=$(stat -c %s "$binary")

awk -v c="$ceiling" -v tt="$tags_text" -v t1="$tags_text1" -v d1="$dxf_text1" -v tb="$tags_binary" -v dt="$dxf_text" \
    -v db="$dxf_binary" -v ts="$text_bytes" -v bs="$binary_bytes" -v tr="$text_rss" \
    -v br="$binary_rss" 'BEGIN {
  mib = 1048576
  printf "\nSummary (%.1f MiB text, %.1f MiB binary twin)\n", ts / mib, bs / mib
  printf "  line-split ceiling     %8.0f MiB/s\n", c
  printf "  readTags text          %8.0f MiB/s  %5.2f x ceiling  %6.0f ms\n", tt, tt / c, ts / mib / tt * 1000
  printf "  readTags text 1 thread %8.0f MiB/s  %5.2f x ceiling  %6.0f ms\n", t1, t1 / c, ts / mib / t1 * 1000
  printf "  readTags binary        %8.0f MiB/s  %5.2f x ceiling  %6.0f ms\n", tb, tb / c, bs / mib / tb * 1000
  printf "  readDxf text           %8.0f MiB/s  %5.2f x ceiling  %6.0f ms\n", dt, dt / c, ts / mib / dt * 1000
  printf "  readDxf text 1 thread  %8.0f MiB/s  %5.2f x ceiling  %6.0f ms\n", d1, d1 / c, ts / mib / d1 * 1000
  printf "  readDxf binary         %8.0f MiB/s  %5.2f x ceiling  %6.0f ms\n", db, db / c, bs / mib / db * 1000
  printf "  tavrin info peak RSS   text %.0f MiB = %.2f x file, binary %.0f MiB = %.2f x file\n",
         tr / 1024, tr * 1024 / ts, br / 1024, br * 1024 / bs
}'
