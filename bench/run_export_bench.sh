#!/usr/bin/env bash
# PDF export speed and memory on generated drawings of 10 and 100 MiB: builds the release
# tools, generates the drawings into bench-data/ (once; delete them to regenerate), runs
# the PDF writer benchmark, then times whole `tavrin export` processes side by side with
# LibreCAD's `dxf2pdf` (Debian package librecad, run headless) when it is installed.
#   TAVRIN_BENCH_SIZES   sizes in MiB (default "10 100")
#   TAVRIN_BENCH_RUNS    whole-process runs per command (default 3; the median is reported)
#   TAVRIN_BENCH_JOBS    build parallelism (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${TAVRIN_BENCH_SIZES:-10 100}
runs=${TAVRIN_BENCH_RUNS:-3}
jobs=${TAVRIN_BENCH_JOBS:-2}
data=bench-data
tavrin=build/release/host/tavrin

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target tavrin_gen_dxf tavrin_bench_export tavrin
mkdir -p "$data"

have_librecad=0
if command -v librecad >/dev/null; then
  have_librecad=1
else
  echo "LibreCAD is not installed (apt-get install librecad): timing Tavrin alone" >&2
fi

# One run of a command: wall seconds and peak resident KiB, from GNU time.
measure() {
  local log
  log=$(mktemp)
  if ! /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null 2>&1; then
    echo "failed: $*" >&2
    rm -f "$log"
    echo "nan 0"
    return
  fi
  tail -n 1 "$log"
  rm -f "$log"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for mb in $sizes; do
  dxf=$data/export_${mb}.dxf
  [[ -s $dxf ]] || build/release/bench/tavrin_gen_dxf --size-mb "$mb" --out "$dxf"
  echo
  echo "== $dxf ($(du -m "$dxf" | cut -f1) MiB)"
  TAVRIN_BENCH_DXF=$dxf build/release/bench/tavrin_bench_export --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true

  out=$data/export_${mb}.tavrin.pdf
  peer_dir=$data/peer_${mb}
  mkdir -p "$peer_dir"
  tavrin_times=() tavrin_rss=() peer_times=() peer_rss=() ratios=()
  for ((i = 0; i < runs; ++i)); do
    read -r t m < <(measure "$tavrin" export "$dxf" -o "$out")
    tavrin_times+=("$t") tavrin_rss+=("$m")
    if ((have_librecad)); then
      read -r pt pm < <(QT_QPA_PLATFORM=offscreen measure librecad dxf2pdf -a -o "$peer_dir/out.pdf" "$dxf")
      peer_times+=("$pt") peer_rss+=("$pm")
      ratios+=("$(awk -v a="$pt" -v b="$t" 'BEGIN { print (b > 0) ? a / b : 0 }')")
    fi
  done
  read -r _ info_rss < <(measure "$tavrin" info "$dxf")
  t_med=$(printf '%s\n' "${tavrin_times[@]}" | median)
  m_med=$(printf '%s\n' "${tavrin_rss[@]}" | median)
  echo "tavrin export: median ${t_med} s, peak $((m_med / 1024)) MiB (tavrin info alone: $((info_rss / 1024)) MiB); PDF $(du -k "$out" | cut -f1) KiB"
  if ((have_librecad)); then
    p_med=$(printf '%s\n' "${peer_times[@]}" | median)
    pm_med=$(printf '%s\n' "${peer_rss[@]}" | median)
    r_med=$(printf '%s\n' "${ratios[@]}" | median)
    echo "librecad dxf2pdf: median ${p_med} s, peak $((pm_med / 1024)) MiB; median of paired ratios: ${r_med} x"
  fi
done
