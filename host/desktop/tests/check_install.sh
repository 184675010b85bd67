#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what landed there with the desktop
# ecosystem's own tools: the launcher entry, the AppStream file, the MIME package (also by
# asking which type real and extension-less drawings get), the manual page and the bash
# completion.
# Usage: check_install.sh BUILD_DIR [CORPUS_DIR]
set -euo pipefail
build=$1
corpus=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/tavrin share/applications/cz.tavrin.Tavrin.desktop share/icons/hicolor/scalable/apps/tavrin.svg \
  share/icons/hicolor/48x48/apps/tavrin.png share/icons/hicolor/128x128/apps/tavrin.png \
  share/icons/hicolor/256x256/apps/tavrin.png share/mime/packages/tavrin.xml \
  share/thumbnailers/tavrin.thumbnailer share/metainfo/cz.tavrin.Tavrin.metainfo.xml \
  share/man/man1/tavrin.1.gz share/bash-completion/completions/tavrin \
  share/doc/tavrin/copyright share/doc/tavrin/changelog.gz; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/tavrin" ] || fail "bin/tavrin is not executable"

# Each PNG really has the size its folder promises.
for size in 48 128 256; do
  header=$(od -An -tx1 -j16 -N8 "$prefix/share/icons/hicolor/${size}x${size}/apps/tavrin.png" | tr -d ' \n')
  expected=$(printf '%08x%08x' "$size" "$size")
  [ "$header" = "$expected" ] || fail "icon ${size}: IHDR size $header"
done

desktop-file-validate "$prefix/share/applications/cz.tavrin.Tavrin.desktop" || fail "desktop-file-validate"
# Software centres find the launcher by the AppStream id and its launchable.
appstream_id=$(xmllint --xpath 'string(/component/id)' "$prefix/share/metainfo/cz.tavrin.Tavrin.metainfo.xml")
launchable=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' \
  "$prefix/share/metainfo/cz.tavrin.Tavrin.metainfo.xml")
[ "$launchable" = "$appstream_id.desktop" ] || fail "AppStream id $appstream_id, launchable $launchable"
[ -s "$prefix/share/applications/$launchable" ] || fail "launchable $launchable is not installed"
appstreamcli validate --no-net "$prefix/share/metainfo/cz.tavrin.Tavrin.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
xmllint --noout "$prefix/share/mime/packages/tavrin.xml" || fail "xmllint"
grep -q '^Exec=tavrin thumbnail %i %o --size %s$' "$prefix/share/thumbnailers/tavrin.thumbnailer" ||
  fail "thumbnailer Exec"

# The type database as a desktop would build it, without the system's copy of the same
# names: only our package decides.
export XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$work/nohome" XDG_CURRENT_DESKTOP=X-Generic
mkdir -p "$work/nohome"
update-mime-database "$prefix/share/mime" 2>"$work/mime.log" || { cat "$work/mime.log" >&2; fail "update-mime-database"; }
if grep -q . "$work/mime.log"; then cat "$work/mime.log" >&2; fail "update-mime-database warned"; fi

samples=$work/samples
mkdir -p "$samples"
printf '  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n' >"$samples/text-lf"
printf '0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n' >"$samples/text-crlf"
printf 'AutoCAD Binary DXF\r\n\032\000\000\000' >"$samples/binary"
printf '999\nwritten by a CAD exporter\n  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n' >"$samples/comment-lf"
printf '999\r\nfirst\r\n999\r\nsecond\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n' >"$samples/comment-crlf"
printf 'AC1032\000\000\000\000\000\000' >"$samples/dwg-2018"
printf 'AC1015\000\000\000\000\000\000' >"$samples/dwg-2000"
printf 'AC1.50\000\000\000\000\000\000' >"$samples/dwg-old"
cases=(
  "text-lf image/vnd.dxf" "text-crlf image/vnd.dxf" "binary image/vnd.dxf"
  "comment-lf image/vnd.dxf" "comment-crlf image/vnd.dxf"
  "dwg-2018 image/vnd.dwg" "dwg-2000 image/vnd.dwg" "dwg-old image/vnd.dwg"
)
# The same bytes under their usual names.
cp "$samples/text-lf" "$samples/plan.dxf"
cp "$samples/dwg-2018" "$samples/plan.DWG"
cases+=("plan.dxf image/vnd.dxf" "plan.DWG image/vnd.dwg")
# The shared corpus adds real drawings; CI must have it, a lone clone goes without.
if [ -n "${CI:-}" ] && [ ! -d "$corpus/dxf" ]; then fail "corpus missing: $corpus"; fi
if [ -n "$corpus" ] && [ -d "$corpus/dxf" ]; then
  # Each under its own name, and a copy without the extension, found by its magic alone.
  mkdir -p "$samples/bare"
  for f in "$corpus"/dxf/*.dxf "$corpus"/dxf/*.DXF "$corpus"/dwg/*.dwg "$corpus"/dwg/*.DWG; do
    [ -e "$f" ] || continue
    case "$f" in *.dxf|*.DXF) type=image/vnd.dxf ;; *) type=image/vnd.dwg ;; esac
    bare=$samples/bare/$(basename "${f%.*}")-${type##*.}
    cp "$f" "$bare"
    cases+=("$f $type" "$bare $type")
  done
fi
for c in "${cases[@]}"; do
  file=${c% *}
  type=${c##* }
  [[ "$file" = /* ]] || file=$samples/$file
  got=$(xdg-mime query filetype "$file")
  [ "$got" = "$type" ] || fail "xdg-mime query filetype $(basename "$file"): $got, expected $type"
done
# The other names in use lead to the same types.
for alias in application/dxf image/x-dxf; do
  grep -q "^$alias image/vnd.dxf$" "$prefix/share/mime/aliases" || fail "alias $alias"
done
for alias in application/acad image/x-dwg application/x-dwg; do
  grep -q "^$alias image/vnd.dwg$" "$prefix/share/mime/aliases" || fail "alias $alias"
done

# The manual renders without warnings and names every subcommand and exit status.
man_out=$(MANWIDTH=100 man --warnings -l "$prefix/share/man/man1/tavrin.1.gz" 2>"$work/man.log")
if grep -q . "$work/man.log"; then cat "$work/man.log" >&2; fail "man warnings"; fi
for word in "tavrin info" "tavrin view" "tavrin export" "tavrin thumbnail" "EXIT STATUS" \
  --long-side --no-lineweights --screenshot; do
  grep -qF -- "$word" <<<"$man_out" || fail "man page lacks '$word'"
done

# Every option each subcommand's help names is documented and completed, and the
# completion offers exactly those options for it.
subcommands="info view export thumbnail"
for sub in $subcommands; do
  grep -qF -- "tavrin $sub" <<<"$man_out" || fail "man page lacks 'tavrin $sub'"
done
completion=/usr/share/bash-completion/bash_completion
[ -r "$completion" ] || fail "bash-completion is not installed"
for sub in $subcommands; do
  help_options=$("$prefix/bin/tavrin" "$sub" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' |
    tr -d ' ,' | sort -u)
  [ -n "$help_options" ] || fail "tavrin $sub --help names no options"
  for option in $help_options; do
    grep -qF -- "$option" <<<"$man_out" || fail "man page lacks $option ($sub)"
  done
  completed=$(cd "$work" && bash --norc --noprofile -c '
    . "$1"; . "$2"
    COMP_WORDS=(tavrin "$3" -); COMP_CWORD=2; COMP_LINE="tavrin $3 -"; COMP_POINT=${#COMP_LINE}
    COMPREPLY=(); _tavrin; printf "%s\n" "${COMPREPLY[@]}"
  ' _ "$completion" "$prefix/share/bash-completion/completions/tavrin" "$sub" | sort -u)
  [ "$completed" = "$help_options" ] ||
    fail "completion of 'tavrin $sub -': $(echo $completed), help: $(echo $help_options)"
done

# Completion: what a user gets after pressing Tab.
if [ -r "$completion" ]; then
  (cd "$work" && bash --norc --noprofile -c '
    set -u
    . "$1"; . "$2"
    complete_words() {
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      COMPREPLY=(); _tavrin; echo "${COMPREPLY[*]}"
    }
    [ "$(complete_words tavrin exp)" = export ] || { echo "subcommand: $(complete_words tavrin exp)"; exit 1; }
    [ "$(complete_words tavrin export a.dxf --pa)" = --paper ] || { echo "option"; exit 1; }
    [ "$(complete_words tavrin export a.dxf --paper A)" = "A4 A3 A2 A1 A0" ] || { echo "paper"; exit 1; }
    [ "$(complete_words tavrin info a.dxf --w)" = --whole-word ] || { echo "info option"; exit 1; }
    [ "$(complete_words tavrin export a.dxf --paper=A)" = "A4 A3 A2 A1 A0" ] || { echo "paper="; exit 1; }
    [ "$(complete_words tavrin view a.dxf --image)" = "--image" ] || { echo "view --image"; exit 1; }
    [ "$(complete_words tavrin --ver)" = --version ] || { echo "--version"; exit 1; }
  ' _ "$completion" "$prefix/share/bash-completion/completions/tavrin") || fail "bash completion"
else
  fail "bash-completion is not installed"
fi
echo "install check passed"
