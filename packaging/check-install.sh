#!/usr/bin/env bash
# Installs the build into a scratch root as the Debian package does (prefix /usr) and checks what a
# desktop finds there: the program, the whole archive, the icons, and a desktop entry and AppStream
# metainfo that the freedesktop.org validators accept and that point at the installed files.
#   packaging/check-install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
id=org.example.tarvelin
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

# A warning, hint or pedantic note counts as a failure too: desktop-file-validate says nothing
# about a clean file, and appstreamcli lists no issue for it. Validating the metainfo as part of
# the installed tree also checks that its launchable desktop entry is there.
validate_entry() { validate . desktop-file-validate "$1"; }
validate_metainfo_in() { validate '^ *[EWIP]: ' appstreamcli validate-tree --no-net --pedantic "$1"; }
validate() {
  local issue_line=$1 output
  shift
  if ! output=$(LC_ALL=C.UTF-8 "$@" 2>&1) || grep -q -E "$issue_line" <<<"$output"; then
    fail "$*"
    printf '%s\n' "$output"
  fi
}

# The value of KEY in a desktop entry, with the file's string escapes undone.
entry_value() {
  sed -n "s/^$2=//p" "$1" | sed -e 's/\\\\/\x01/g' -e 's/\\s/ /g' -e 's/\x01/\\/g'
}

install_into() {
  DESTDIR=$1 cmake --install "$build" --prefix "$2" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; echo "FAIL: cmake --install --prefix $2"; exit 1; }
}

root=$scratch/root
install_into "$root" /usr
usr=$root/usr

[ -x "$usr/bin/tarvelin" ] || fail "no program at /usr/bin/tarvelin"

installed_archive=$usr/share/tarvelin/archive
count=$(find "$installed_archive" -type f | wc -l)
[ "$count" -eq 31 ] || fail "the installed archive holds $count files, not 31"
for file in "$source"/archive/*.Z; do
  cmp -s "$file" "$installed_archive/${file##*/}" || fail "archive file ${file##*/} differs or is missing"
done

for file in tarvelin.ifo tarvelin.idx tarvelin.dict.dz tarvelin.syn; do
  cmp -s "$build/stardict/$file" "$usr/share/stardict/dic/tarvelin/$file" ||
    fail "StarDict file $file differs or is missing"
done

for size in 16 32 48 64 128 256; do
  cmp -s "$source/resources/icon/tarvelin-$size.png" \
    "$usr/share/icons/hicolor/${size}x$size/apps/$id.png" || fail "icon ${size}x$size differs or is missing"
done

entry=$usr/share/applications/$id.desktop
[ -f "$usr/share/metainfo/$id.metainfo.xml" ] || fail "no metainfo at /usr/share/metainfo/$id.metainfo.xml"
validate_entry "$entry"
validate_metainfo_in "$usr"
[ "$(entry_value "$entry" Exec)" = /usr/bin/tarvelin ] || fail "Exec is not /usr/bin/tarvelin: $(entry_value "$entry" Exec)"
[ "$(entry_value "$entry" Path)" = /usr/share/tarvelin/archive ] ||
  fail "Path is not the installed archive: $(entry_value "$entry" Path)"
[ "$(entry_value "$entry" Icon)" = "$id" ] || fail "Icon is not $id"

# A prefix with a space and a dollar sign: Exec must quote the program's path, Path keeps it as it is.
# shellcheck disable=SC2016 # the dollar sign is part of the folder's name
odd_prefix='/opt/my apps/$tarvelin'
install_into "$scratch/odd" "$odd_prefix"
entry=$scratch/odd$odd_prefix/share/applications/$id.desktop
validate_entry "$entry"
[ "$(entry_value "$entry" Exec)" = "\"/opt/my apps/\\\$tarvelin/bin/tarvelin\"" ] ||
  fail "Exec is not the quoted program path: $(entry_value "$entry" Exec)"
[ "$(entry_value "$entry" Path)" = "$odd_prefix/share/tarvelin/archive" ] ||
  fail "Path is not the installed archive: $(entry_value "$entry" Path)"

[ "$failures" -eq 0 ] || exit 1
echo "installation checked: program, 31 archive files, StarDict edition, 6 icons, desktop entry, metainfo"
