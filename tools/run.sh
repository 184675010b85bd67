#!/usr/bin/env bash
# Installs what is missing, builds a release build and opens Tavrin's window on a drawing
# (the first sample drawing when none is named). When Tavrin is already running, the drawing
# opens in that window instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# Clones in other folders (CI) still hit the compiler cache: paths are hashed relative
# to the checkout.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tavrin
# Without a drawing, the first sample drawing, which the build writes from the project's
# own generator.
drawing="${1:-build/release/assets/samples/ukazka-cz-r2000.dxf}"
exec build/release/host/tavrin "$drawing"
