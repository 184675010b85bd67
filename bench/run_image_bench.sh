#!/usr/bin/env bash
# Image export and thumbnail speed on generated drawings, whole processes with no display
# server (DISPLAY and WAYLAND_DISPLAY unset, so the pictures come from EGL's surfaceless
# platform): `tavrin export -o x.png --long-side 4000` and `tavrin thumbnail --size 256`,
# each beside `tavrin info` (reading and building alone) so that the share of drawing and
# encoding shows. Builds the release tools and generates the drawings into bench-data/
# (once; delete them to regenerate). Needs farm-bench on the PATH.
#   TAVRIN_BENCH_SIZES   sizes in MiB (default "10 100")
#   TAVRIN_BENCH_RUNS    runs per command (default 5; farm-bench reports the median)
#   TAVRIN_BENCH_JOBS    build parallelism (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${TAVRIN_BENCH_SIZES:-10 100}
runs=${TAVRIN_BENCH_RUNS:-5}
jobs=${TAVRIN_BENCH_JOBS:-2}
data=bench-data
tavrin=$PWD/build/release/host/tavrin

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target tavrin_gen_dxf tavrin
mkdir -p "$data"
unset DISPLAY WAYLAND_DISPLAY

for mb in $sizes; do
  dxf=$PWD/$data/gen_${mb}.dxf
  [[ -s $dxf ]] || build/release/bench/tavrin_gen_dxf --size-mb "$mb" --out "$dxf"
  echo
  echo "== $dxf ($(du -m "$dxf" | cut -f1) MiB)"
  echo "-- PNG at 4000 px vs tavrin info"
  farm-bench -n "$runs" --timeout 1800 --vs "$tavrin info $dxf" -- \
    "$tavrin" export "$dxf" -o "$PWD/$data/gen_${mb}.png" --long-side 4000
  echo "-- thumbnail at 256 px vs tavrin info"
  farm-bench -n "$runs" --timeout 1800 --vs "$tavrin info $dxf" -- \
    "$tavrin" thumbnail "$dxf" "$PWD/$data/gen_${mb}.thumb.png" --size 256
done
