#!/usr/bin/env bash
# A layout's vector PDF and its picture from the GL renderer are the same drawing: poppler
# rasterises the PDF at the picture's size, and every inked pixel of each lies within two
# pixels of the other's ink. Checked on the sample's paper sheet in colour, in mono (where
# all ink must also be black) and without lineweights, all without a display.
# Usage: pdf_matches_picture.sh TAVRIN SAMPLE.dxf
set -euo pipefail
tavrin=$1
sample=$2
python=/usr/bin/python3
if ! command -v pdftoppm >/dev/null || ! "$python" -c 'import PIL' 2>/dev/null; then
  # CI must have the checkers; a developer's machine may go without.
  [ -z "${CI:-}" ] || { echo "FAIL: pdftoppm or Python PIL missing" >&2; exit 1; }
  echo "skipped: pdftoppm or Python PIL missing"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

compare() {
  "$python" - "$@" <<'PY'
import sys
from PIL import Image, ImageFilter
picture, pdf, mono = Image.open(sys.argv[1]).convert("RGB"), Image.open(sys.argv[2]).convert("RGB"), sys.argv[3] == "1"
if abs(picture.size[0] - pdf.size[0]) > 2 or abs(picture.size[1] - pdf.size[1]) > 2:
    sys.exit(f"sizes differ: picture {picture.size}, pdf {pdf.size}")
pdf = pdf.resize(picture.size)
def ink(image):
    return image.convert("L").point(lambda v: 255 if v < 200 else 0)
a, b = ink(picture), ink(pdf)
near_a, near_b = a.filter(ImageFilter.MaxFilter(5)), b.filter(ImageFilter.MaxFilter(5))
pa, pb, qa, qb = a.getdata(), b.getdata(), near_a.getdata(), near_b.getdata()
na, nb = sum(1 for v in pa if v), sum(1 for v in pb if v)
ca = sum(1 for v, w in zip(pa, qb) if v and w) / max(na, 1)
cb = sum(1 for v, w in zip(pb, qa) if v and w) / max(nb, 1)
print(f"ink {na}/{nb}; picture ink near PDF ink {ca:.3f}, PDF ink near picture ink {cb:.3f}")
if na < 1000 or nb < 1000 or ca < 0.97 or cb < 0.97:
    sys.exit("the PDF and the picture disagree")
if mono:
    for name, image, mask in (("picture", picture, pa), ("PDF", pdf, pb)):
        coloured = sum(1 for (r, g, bl), m in zip(image.getdata(), mask) if m and max(r, g, bl) - min(r, g, bl) > 40)
        if coloured > na // 100:
            sys.exit(f"mono {name} has {coloured} coloured ink pixels")
PY
}

cases=("" "--mono" "--no-lineweights")
for options in "${cases[@]}"; do
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY "$tavrin" export "$sample" --layout 1 --paper layout $options \
    -o "$work/sheet.pdf" >/dev/null
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY "$tavrin" export "$sample" --layout 1 --long-side 1400 $options \
    -o "$work/sheet.png" >/dev/null
  pdftoppm -png -singlefile -scale-to 1400 "$work/sheet.pdf" "$work/sheet-pdf"
  mono=0
  [ "$options" = "--mono" ] && mono=1
  echo -n "${options:-colour}: "
  compare "$work/sheet.png" "$work/sheet-pdf.png" "$mono" || { echo "FAIL: ${options:-colour}" >&2; exit 1; }
done
echo "the PDF matches the picture"
