#!/usr/bin/env bash
# The thumbnailer as a file manager runs it: no display, a private home, any file a user
# may have downloaded. It must make a preview of a real drawing, never touch the viewer's
# settings or single-instance socket, and end within its time limit on hostile input,
# leaving no output file when it fails.
# Usage: check_thumbnailer.sh TAVRIN SAMPLE.dxf
set -euo pipefail
tavrin=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/home" "$work/run" "$work/in" "$work/out"
chmod 700 "$work/run"
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
    XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    "$tavrin" thumbnail "$@"
}

# A real drawing, the way the thumbnailer entry calls it.
run "$sample" "$work/out/sample.png" --size 128 || fail "thumbnail of $sample failed"
header=$(od -An -tx1 -N8 "$work/out/sample.png" | tr -d ' \n')
[ "$header" = 89504e470d0a1a0a ] || fail "not a PNG"
width=$((16#$(od -An -tx1 -j16 -N4 "$work/out/sample.png" | tr -d ' \n')))
height=$((16#$(od -An -tx1 -j20 -N4 "$work/out/sample.png" | tr -d ' \n')))
[ "$width" -le 128 ] && [ "$height" -le 128 ] && { [ "$width" -eq 128 ] || [ "$height" -eq 128 ]; } ||
  fail "thumbnail is ${width}x${height}, expected a long side of 128"
# Cache folders a toolkit may create are harmless; settings, recent lists and sockets are not.
left=$(find "$work/home" "$work/run" \( -type f -o -type s \) | grep -v '/\.cache/' || true)
[ -z "$left" ] || fail "the thumbnailer left files behind: $left"

# Hostile input: each case ends within the limit; a failure leaves no output file.
printf 'AC1032\000\001\002\003garbage' >"$work/in/damaged.dwg"
head -c 20000 /dev/urandom >"$work/in/noise.dxf"
: >"$work/in/empty.dxf"
mkfifo "$work/in/fifo.dxf"
ln -s /dev/zero "$work/in/zero.dxf"
line='0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n'
array='70\n100\n71\n100\n44\n2\n45\n2\n'
block() { printf '0\nBLOCK\n2\n%s\n70\n0\n10\n0\n20\n0\n%b0\nENDBLK\n' "$1" "$2"; }
insert() { printf '0\nINSERT\n8\n0\n2\n%s\n%b' "$1" "$2"; }
{
  printf '0\nSECTION\n2\nBLOCKS\n'
  block L0 "$line"
  block L1 "$(insert L0 "$array")\n"
  block L2 "$(insert L1 "$array")\n"
  block L3 "$(insert L2 "$array")\n"
  printf '0\nENDSEC\n0\nSECTION\n2\nENTITIES\n'
  insert L3 "$array"
  printf '0\nENDSEC\n0\nEOF\n'
} >"$work/in/nested.dxf"

for name in damaged.dwg noise.dxf empty.dxf fifo.dxf zero.dxf nested.dxf; do
  out="$work/out/$name.png"
  start=$(date +%s%N)
  status=0
  run "$work/in/$name" "$out" --size 256 >/dev/null 2>"$work/err.txt" || status=$?
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  # Ten seconds of work, plus start-up and exit under a sanitizer on a busy machine.
  [ "$elapsed_ms" -le 15000 ] || fail "$name took ${elapsed_ms} ms"
  if [ "$status" -ne 0 ]; then
    [ ! -e "$out" ] || fail "$name failed with status $status but left $out"
    leftovers=$(find "$work/out" -name "$name.png*" | head -1)
    [ -z "$leftovers" ] || fail "$name left a partial file $leftovers"
  fi
  case "$name" in
    nested.dxf) ;;  # a partial picture within the budget is as good as giving up in time
    *) [ "$status" -ne 0 ] || fail "$name gave a thumbnail with status 0" ;;
  esac
  echo "$name: status $status in ${elapsed_ms} ms"
done
echo "thumbnailer check passed"
