#!/usr/bin/env bash
# Installs what is missing, builds a release build and opens Tavrin's window on a drawing
# (the first sample drawing when none is named). When Tavrin is already running, the drawing
# opens in that window instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# Clones in other folders (CI) still hit the compiler cache: paths are hashed relative
# to the checkout.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# Only what building and running needs; tools/test.sh installs the test tools.
tools/install-deps.sh --run
# Without the test libraries (a machine that only runs the program) the tests and
# benchmarks are left out of the build; where they are installed, nothing changes.
options=()
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
installed libgtest-dev || options+=(-DTAVRIN_BUILD_TESTS=OFF)
installed libbenchmark-dev || options+=(-DTAVRIN_BUILD_BENCH=OFF)
cmake --preset release "${options[@]}" >/dev/null
cmake --build --preset release --target tavrin
# Without a drawing, the first sample drawing, which the build writes from the project's
# own generator.
drawing="${1:-build/release/assets/samples/ukazka-cz-r2000.dxf}"
exec build/release/host/tavrin "$drawing"
