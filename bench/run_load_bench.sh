#!/usr/bin/env bash
# The whole load of two 100 MiB drawings: the project generator's (layers with dashes,
# hatches, paragraph texts, a paper layout) and a plain one (lines, arcs, circles,
# polylines, texts, insertions). Builds the release tools, generates the drawings into
# bench-data/ (once; delete them to regenerate), runs the whole-load benchmark beside the
# line-split ceiling, then times `tavrin info` as a user runs it, wall time and peak
# resident memory, median of several runs.
#   TAVRIN_BENCH_SIZE_MB  size of the generated drawings in MiB (default 100)
#   TAVRIN_BENCH_RUNS     runs of `tavrin info` per drawing (default 5)
#   TAVRIN_BENCH_JOBS     build parallelism (default 2)
# Extra arguments go to the benchmark, e.g. --benchmark_filter=plain.
set -euo pipefail
cd "$(dirname "$0")/.."

size_mb=${TAVRIN_BENCH_SIZE_MB:-100}
runs=${TAVRIN_BENCH_RUNS:-5}
jobs=${TAVRIN_BENCH_JOBS:-2}
data=bench-data
generated=$data/big.dxf
plain=$data/plain.dxf
results=$data/load_bench.json

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target tavrin_gen_dxf tavrin_bench_load tavrin

mkdir -p "$data"
[[ -s $generated ]] || build/release/bench/tavrin_gen_dxf --size-mb "$size_mb" --out "$generated"
[[ -s $plain ]] || build/release/bench/tavrin_gen_dxf --plain --size-mb "$size_mb" --out "$plain"

TAVRIN_BENCH_DXF=$generated TAVRIN_BENCH_DXF_PLAIN=$plain build/release/bench/tavrin_bench_load \
  --benchmark_out="$results" --benchmark_out_format=json "$@"

# Median wall seconds and median peak RSS (KiB) of `tavrin info FILE` over $runs runs.
info_runs() {
  local log walls=() rsss=()
  log=$(mktemp)
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%e %M' -o "$log" build/release/host/tavrin info "$1" >/dev/null
    read -r wall rss <"$log"
    walls+=("$wall")
    rsss+=("$rss")
  done
  rm -f "$log"
  printf '%s\n' "${walls[@]}" | sort -g | awk '{a[NR] = $1} END {printf "%s ", a[int((NR + 1) / 2)]}'
  printf '%s\n' "${rsss[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

field() {
  jq -r --arg name "$1" --arg key "$2" \
    '[.benchmarks[] | select(.name | startswith($name)) | .[$key]][0] // 0' "$results"
}

echo
echo "Summary (medians; wall and peak RSS of tavrin info over $runs runs)"
for which in generated plain; do
  file=$generated
  [[ $which == plain ]] && file=$plain
  read -r wall rss < <(info_runs "$file")
  awk -v name="$which" -v bytes="$(stat -c %s "$file")" -v lines="$(field "BM_LineSplitCeiling/$which" real_time)" \
      -v ceil="$(field "BM_PairParseCeiling/$which" real_time)" \
      -v one="$(field "BM_WholeLoad/$which/threads:1" real_time)" \
      -v load="$(field "BM_WholeLoad/$which/threads:2" real_time)" \
      -v parse="$(field "BM_WholeLoad/$which/threads:2" parseMs)" \
      -v build="$(field "BM_WholeLoad/$which/threads:2" buildMs)" \
      -v scene="$(field "BM_WholeLoad/$which/threads:2" sceneMiB)" \
      -v spare="$(field "BM_WholeLoad/$which/threads:2" spareMiB)" -v wall="$wall" -v rss="$rss" 'BEGIN {
    mib = 1048576
    printf "  %-9s %6.1f MiB  line ends %4.0f ms, pairs and numbers %4.0f ms (the ceiling)\n",
           name, bytes / mib, lines, ceil
    printf "  %-9s whole load on one thread %5.0f ms, on two %5.0f ms: read %5.0f ms (%.2f of the ceiling'"'"'s speed), build %5.0f ms\n",
           "", one, load, parse, ceil / parse, build
    printf "  %-9s scene %5.0f MiB, spare capacity %4.0f MiB; tavrin info %.2f s, peak %4.0f MiB = %.2f x file\n",
           "", scene, spare, wall, rss / 1024, rss * 1024 / bytes
  }'
done
