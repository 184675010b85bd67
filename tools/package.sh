#!/usr/bin/env bash
# Builds the Debian package: tools/package.sh [--preset PRESET] [--check]
# The package lands in build/PRESET/ (release unless told). With --check it is also
# examined by lintian, installed with dpkg, run, and removed again; that needs root or
# sudo and leaves the system as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
preset=release
check=0
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) preset=$2; shift 2 ;;
    --check) check=1; shift ;;
    *) echo "usage: tools/package.sh [--preset PRESET] [--check]" >&2; exit 1 ;;
  esac
done
tools/install-deps.sh
build=build/$preset
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target tavrin tavrin_desktop_files
rm -f "$build"/tavrin_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tavrin_*.deb)
echo "$deb"
[ "$check" -eq 1 ] || exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# Errors and warnings fail the check, at every level of detail; what does not apply is
# overridden with its reason in tools/lintian-overrides.txt. Informational tags are
# printed for whoever reads the log.
lintian -I -E --pedantic --fail-on error,warning \
  --suppress-tags-from-file tools/lintian-overrides.txt "$deb"
if dpkg-query -W -f='${Status}' tavrin 2>/dev/null | grep -q 'install ok installed'; then
  echo "tavrin: a tavrin package is already installed; not touching it" >&2
  exit 1
fi
trap '"${sudo[@]}" dpkg -r tavrin >/dev/null 2>&1 || true' EXIT
# Dependencies a fresh machine lacks are what apt is for; dpkg alone would stop at them.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
sample=$build/assets/samples/jednoduchy-r12.dxf
out=$(/usr/bin/tavrin info "$sample")
grep -q '"format"' <<<"$out" || { echo "tavrin info from the package failed" >&2; exit 1; }
dpkg -L tavrin | grep -qx /usr/share/applications/cz.tavrin.Tavrin.desktop
"${sudo[@]}" dpkg -r tavrin >/dev/null
trap - EXIT
[ ! -e /usr/bin/tavrin ] || { echo "/usr/bin/tavrin left behind after removal" >&2; exit 1; }
echo "package check passed: $deb"
