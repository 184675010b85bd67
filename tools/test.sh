#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, runs clang-tidy on the core, then runs the
# threaded tests under ThreadSanitizer, and runs each fuzz harness briefly. It also builds
# the Debian package and installs, runs and removes it. Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
# Clones in other folders (CI) still hit the compiler cache: paths are hashed relative
# to the checkout.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
tools/install-deps.sh

echo "== format check"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

jobs="${TAVRIN_JOBS:-$(nproc)}"

# First, so that the test runners' summaries close the output.
echo "== fuzz smoke: each harness for a few seconds"
TAVRIN_JOBS="$jobs" tools/fuzz.sh --smoke "${TAVRIN_FUZZ_SECONDS:-20}"

echo "== asan + ubsan: build and all tests"
cmake --preset asan -DTAVRIN_WERROR=ON >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$jobs"

echo "== clang-tidy: the core (.clang-tidy), every finding an error"
# The asan build's compile commands; clang-tidy-19 because Debian's own cannot parse C++23.
# About six minutes of processor time, spread over the jobs.
run-clang-tidy-19 -p build/asan -j "$jobs" -quiet -warnings-as-errors='*' \
  -extra-arg=-Wno-unknown-warning-option \
  "^$PWD/(loader|scene|export|search|pipeline)/((?!tests/).)*\.cpp\$"

echo "== Debian package: build, lintian, install, run, remove"
tools/package.sh --preset asan --check

echo "== tsan: the tests labelled threaded (workers, reads on helper threads, the parallel walk)"
cmake --preset tsan -DTAVRIN_WERROR=ON >/dev/null
cmake --build --preset tsan -j "$jobs" --target loader_tests scene_tests pipeline_tests export_tests
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j "$jobs" -L threaded
