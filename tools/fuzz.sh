#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs one of them for SECONDS, in one process.
#
#   tools/fuzz.sh TARGET SECONDS      TARGET: tag_reader dxf_reader scene window_side lff
#                                             settings launch_message dwg
#                                             embedded_preview
#   tools/fuzz.sh --smoke SECONDS     every target, one after the other (CI)
#
# The seeds in fuzz/seeds/ start the run, with the drawings of the corpus folder beside
# the checkout when it is there; what the run learns is kept in build/fuzz/corpus/TARGET
# for the next run. A finding is written to build/fuzz/findings/TARGET/ and ends the run
# with a non-zero status: turn it into a bad-input fixture.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

usage() {
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 1
}
[ $# -eq 2 ] || usage
seconds="$2"
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

all_targets=(tag_reader dxf_reader scene window_side lff settings launch_message dwg
  embedded_preview)
if [ "$1" = "--smoke" ]; then
  targets=("${all_targets[@]}")
else
  [[ " ${all_targets[*]} " == *" $1 "* ]] || usage
  targets=("$1")
fi

corpus_dir="${TAVRIN_CORPUS_DIR:-$PWD/../shared/corpus}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${TAVRIN_JOBS:-$(nproc)}" \
  --target "${targets[@]/%/_fuzzer}"

for target in "${targets[@]}"; do
  seeds=()
  # A single input that takes this long is a hang, a finding like a crash.
  timeout=10
  options=(-max_total_time="$seconds" -rss_limit_mb=2560 -print_final_stats=1)
  case "$target" in
    tag_reader | dxf_reader | scene)
      seeds=(fuzz/seeds/dxf)
      [ -d "$corpus_dir/dxf" ] && seeds+=("$corpus_dir/dxf")
      options+=(-dict=fuzz/dxf.dict -max_len=32768)
      ;;
    window_side)
      # Room for the inputs whose cost grows with the square of their size (thousands of
      # layers or entity types), which the reader's 32 KiB never reaches.
      seeds=(fuzz/seeds/dxf)
      [ -d "$corpus_dir/dxf" ] && seeds+=("$corpus_dir/dxf")
      options+=(-dict=fuzz/dxf.dict -max_len=1048576)
      ;;
    dwg)
      seeds=(fuzz/seeds/dwg)
      [ -d "$corpus_dir/dwg" ] && seeds+=("$corpus_dir/dwg")
      options+=(-max_len=1048576)
      timeout=30
      ;;
    embedded_preview)
      seeds=(fuzz/seeds/embedded_preview)
      [ -d "$corpus_dir/dwg" ] && seeds+=("$corpus_dir/dwg")
      options+=(-max_len=1048576)
      ;;
    *) seeds=("fuzz/seeds/$target") ;;
  esac
  work="build/fuzz/corpus/$target"
  findings="build/fuzz/findings/$target"
  mkdir -p "$work" "$findings"
  echo "== fuzz $target for ${seconds}s"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
    "build/fuzz/fuzz/${target}_fuzzer" "${options[@]}" -timeout="$timeout" \
    -artifact_prefix="$findings/" \
    "$work" "${seeds[@]}"
done
