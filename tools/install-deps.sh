#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those that are missing:
#   tools/install-deps.sh         everything: building, running, testing, fuzzing, packaging
#   tools/install-deps.sh --run   only what building and running the program needs
# Works as root or through sudo; never asks questions.
set -euo pipefail

run_only=0
case "${1:-}" in
  --run) run_only=1 ;;
  "") ;;
  *) echo "usage: tools/install-deps.sh [--run]" >&2; exit 1 ;;
esac

packages=(
  g++ cmake ninja-build ccache pkg-config
  libicu-dev nlohmann-json3-dev zlib1g-dev libgif-dev
  librecad-data
  wabt
  # The window (Qt 6 widgets, OpenGL, local sockets, network), drawn with Mesa's GL where
  # there is no other driver.
  qt6-base-dev libqt6opengl6-dev qt6-svg-dev libgl-dev libgl1-mesa-dri
  # Qt's own texts in Czech: its file and print dialogs, question boxes, context menus.
  qt6-translations-l10n
  # Pictures without a display server (export, thumbnails): EGL's surfaceless platform.
  libegl-dev libegl1
)
[ "$run_only" -eq 1 ] || packages+=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-format
  # The window's tests run under a private X server.
  xvfb xauth
  # The fuzz harnesses (tools/fuzz.sh): libFuzzer comes with clang, and a clang that
  # compiles C++23's std::expected from Debian's libstdc++.
  clang-19 libclang-rt-19-dev
  # The static checks of the core in the test command (.clang-tidy): Debian 12's own
  # clang-tidy (14) cannot parse C++23.
  clang-tidy-19
  # Independent checks of the exported PDF files in the tests: structure, page size and
  # rasterised pages.
  qpdf poppler-utils
  # The desktop files and the Debian package, checked with the ecosystem's own tools.
  desktop-file-utils appstream libxml2-utils shared-mime-info xdg-utils
  libfile-mimeinfo-perl man-db bash-completion dpkg-dev lintian
  # Independent decoding of the exported PNG, JPEG and GIF files in the tests.
  python3-pil
)
# npm fetches the pinned LibreDWG package (@mlightcad/libredwg-web) once, at the first
# configure. Any npm will do; Debian's is installed only when there is none, so that a
# Node.js installed from elsewhere is left alone.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "tavrin: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "tavrin: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
