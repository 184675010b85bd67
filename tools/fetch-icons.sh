#!/usr/bin/env bash
# Puts the outline icon set into a cache directory:
#   fetch-icons.sh CACHE_DIR VERSION SHA256
# leaves there icons/*.svg and LICENSE from the npm package lucide-static@VERSION, whose
# packed tarball must have the given SHA-256. Does nothing when they are already there for
# this version, so configuring again costs no download. Several build directories may run
# it at once: a lock keeps them apart.
set -euo pipefail

usage="usage: fetch-icons.sh CACHE_DIR VERSION SHA256"
dir="${1:?$usage}"
version="${2:?$usage}"
tgz_sha256="${3:?$usage}"

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
stamp="$dir/icons.stamp"
want_stamp="lucide-static $version $tgz_sha256"

fail() {
  echo "fetch-icons: $*" >&2
  exit 1
}

exec 9>"$dir/.lock"
flock 9

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_stamp" ] && [ -f "$dir/LICENSE" ] &&
  [ -d "$dir/icons" ]; then
  exit 0
fi

command -v npm >/dev/null || fail "npm is missing; it is needed once to fetch lucide-static@$version"
tmp="$(mktemp -d "$dir/tmp.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

echo "fetch-icons: fetching lucide-static@$version from the npm registry" >&2
(cd "$tmp" && npm pack --silent "lucide-static@$version" >/dev/null) ||
  fail "npm pack lucide-static@$version failed"
tgz="$tmp/lucide-static-$version.tgz"
got="$(sha256sum "$tgz" | cut -d' ' -f1)"
[ "$got" = "$tgz_sha256" ] ||
  fail "lucide-static-$version.tgz has SHA-256 $got, expected $tgz_sha256; refusing to use it"
tar -xzf "$tgz" -C "$tmp" package/LICENSE package/icons ||
  fail "lucide-static-$version.tgz holds no LICENSE or icons/"

rm -rf "$dir/icons"
mv "$tmp/package/icons" "$dir/icons"
mv "$tmp/package/LICENSE" "$dir/LICENSE"
echo "$want_stamp" >"$stamp"
