#!/usr/bin/env bash
# Installs the build into a scratch root as the Debian package does (prefix /usr) and checks what a
# desktop and a terminal find there: the launcher and the program behind it, the whole archive,
# the StarDict and dictd editions, the manual pages, the icons, and a desktop entry and AppStream metainfo
# that the freedesktop.org validators accept. Then, under a prefix with a space and a dollar sign,
# that the launcher answers its arguments and starts the program in the installed archive.
#   packaging/check-install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
id=org.example.tarvelin
scratch=$(mktemp -d)
started=
cleanup() {
  [ -z "$started" ] || kill "$started" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh test installs it)"; exit 1; }
done

# A warning, hint or pedantic note counts as a failure too: desktop-file-validate says nothing
# about a clean file, and appstreamcli lists no issue for it. Validating the metainfo as part of
# the installed tree also checks that its launchable desktop entry is there.
validate_entry() { validate . desktop-file-validate "$1"; }
validate_metainfo_in() { validate '^ *[EWIP]: ' appstreamcli validate-tree --no-net --pedantic "$1"; }
# man-db runs the page through groff with warnings on, as lintian does: anything it says on
# stderr is a mistake in the page.
validate_manual() { validate . manual_warnings "$1"; }
manual_warnings() { { MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" >/dev/null; } 2>&1; }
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

[ -x "$usr/bin/tarvelin" ] || fail "no launcher at /usr/bin/tarvelin"
[ -x "$usr/libexec/tarvelin/tarvelin" ] || fail "no program at /usr/libexec/tarvelin/tarvelin"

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

for file in tarvelin.index tarvelin.dict.dz; do
  cmp -s "$build/dictd/$file" "$usr/share/dictd/$file" || fail "dictd file $file differs or is missing"
done

for size in 16 32 48 64 128 256; do
  cmp -s "$source/resources/icon/tarvelin-$size.png" \
    "$usr/share/icons/hicolor/${size}x$size/apps/$id.png" || fail "icon ${size}x$size differs or is missing"
done

for page in man1/tarvelin.1 ru/man1/tarvelin.1; do
  if [ -f "$usr/share/man/$page" ]; then validate_manual "$usr/share/man/$page"; else fail "no manual page $page"; fi
done

entry=$usr/share/applications/$id.desktop
[ -f "$usr/share/metainfo/$id.metainfo.xml" ] || fail "no metainfo at /usr/share/metainfo/$id.metainfo.xml"
validate_entry "$entry"
validate_metainfo_in "$usr"
# The launcher on the search path, wherever the program lies; it changes the folder itself.
[ "$(entry_value "$entry" Exec)" = tarvelin ] || fail "Exec is not tarvelin: $(entry_value "$entry" Exec)"
grep -q '^Path=' "$entry" && fail "the desktop entry has a Path: $(entry_value "$entry" Path)"
[ "$(entry_value "$entry" Icon)" = "$id" ] || fail "Icon is not $id"

# The launcher's arguments, in a prefix with a space and a dollar sign: status, what goes to
# stdout, and the start of what goes to stderr, which is one line and then the usage. The answer
# is all in the language the locale asks for: not one line of the other language's answer to the
# same arguments (other than the version's own line) may show up in it.
# shellcheck disable=SC2016 # the dollar sign is part of the folder's name
odd_prefix='/opt/my apps/$tarvelin'
install_into "$scratch/odd" "$odd_prefix"
odd=$scratch/odd$odd_prefix
launcher=$odd/bin/tarvelin
version=$(sed -n 's/^tarvelin (\([^)]*\)).*/\1/p;q' "$source/debian/changelog")
usage='Usage: tarvelin [--help | --version]'
# The launcher in a locale given as assignments ("LANG=ru_RU.UTF-8 LC_MESSAGES=C"), with the
# locale variables of the calling environment out of the way.
launch() {
  local environment=$1
  shift
  # shellcheck disable=SC2086 # one word per assignment
  env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE $environment "$launcher" "$@"
}
# environment # arguments # status # language # first stdout line # first stderr line
while IFS='#' read -r environment arguments status language out err; do
  read -r -a argv <<<"$arguments"
  launch "$environment" "${argv[@]}" >"$scratch/out" 2>"$scratch/err" && code=0 || code=$?
  what="$environment tarvelin $arguments"
  [ "$code" = "$status" ] || fail "$what: status $code, not $status"
  [ "$(head -n1 "$scratch/out")" = "$out" ] || fail "$what: stdout begins $(head -n1 "$scratch/out"), not $out"
  [ "$(head -n1 "$scratch/err")" = "$err" ] || fail "$what: stderr begins $(head -n1 "$scratch/err"), not $err"
  if [ -n "$err" ]; then
    [ "$(sed -n 2p "$scratch/err")" = "$usage" ] || [ "$(sed -n 2p "$scratch/err")" = "${usage/Usage/Использование}" ] ||
      fail "$what: the error is not followed by the usage: $(sed -n 2p "$scratch/err")"
  fi
  if [ "$arguments" = --help ]; then
    grep -q -F "${odd_prefix}/share/tarvelin/archive" "$scratch/out" ||
      fail "$what: the help does not name the installed archive: $(cat "$scratch/out")"
  fi
  if [ "$language" = ru ]; then other=LC_ALL=C.UTF-8; else other=LC_ALL=ru_RU.UTF-8; fi
  launch "$other" "${argv[@]}" 2>&1 | grep -v -x -F -e '' -e "tarvelin $version" >"$scratch/other" || true
  if grep -h -x -F -f "$scratch/other" "$scratch/out" "$scratch/err" >"$scratch/mixed"; then
    fail "$what: answers in the wrong language: $(head -n1 "$scratch/mixed")"
  fi
done <<EOF
LC_ALL=C.UTF-8#--help#0#en#$usage#
LC_ALL=C.UTF-8#--version#0#en#tarvelin $version#
LC_ALL=ru_RU.UTF-8#--help#0#ru#${usage/Usage/Использование}#
LC_ALL=ru_RU.utf8#--version#0#ru#tarvelin $version#
LANG=ru_RU.UTF-8#--help#0#ru#${usage/Usage/Использование}#
LANG=C.UTF-8 LC_MESSAGES=ru_RU.UTF-8#--verbose#2#ru##tarvelin: неизвестный ключ «--verbose»
LANG=ru_RU.UTF-8 LC_ALL=C.UTF-8#--help#0#en#$usage#
LANG=ru_RU.UTF-8 LC_MESSAGES=C#--version#0#en#tarvelin $version#
LC_ALL=ru_RU.KOI8-R#--help#0#en#$usage#
LC_ALL=C.UTF-8#--verbose#2#en##tarvelin: unknown option '--verbose'
LC_ALL=C.UTF-8#-h#2#en##tarvelin: unknown option '-h'
LC_ALL=C.UTF-8#00001.Z#2#en##tarvelin: unexpected argument '00001.Z'
LC_ALL=C.UTF-8#--help --version#2#en##tarvelin: unexpected argument '--version'
LC_ALL=C.UTF-8#--version extra#2#en##tarvelin: unexpected argument 'extra'
LC_ALL=ru_RU.UTF-8#--help x#2#ru##tarvelin: лишний аргумент «x»
EOF

# Without its dictionary, the launcher says so in the locale's language.
mv "$odd/share/tarvelin/archive" "$odd/share/tarvelin/away"
for row in "LC_ALL=ru_RU.UTF-8#tarvelin: нет папки словаря" "LC_ALL=C.UTF-8#tarvelin: the dictionary's folder"; do
  launch "${row%%#*}" >"$scratch/out" 2>"$scratch/err" && code=0 || code=$?
  if [ "$code" != 1 ] || [[ "$(head -n1 "$scratch/err")" != "${row#*#} "* ]]; then
    fail "${row%%#*} tarvelin without its dictionary: status $code, $(head -n1 "$scratch/err")"
  fi
done
mv "$odd/share/tarvelin/away" "$odd/share/tarvelin/archive"

# Started from elsewhere, the launcher's process becomes the program, in the installed archive.
mkdir "$scratch/home"
(cd "$scratch/home" && QT_QPA_PLATFORM=offscreen exec "$launcher" >"$scratch/program.log" 2>&1) &
started=$!
program=$(readlink -f "$odd/libexec/tarvelin/tarvelin")
for _ in $(seq 100); do
  [ "$(readlink "/proc/$started/exe" 2>/dev/null)" = "$program" ] && break
  sleep 0.1
done
if [ "$(readlink "/proc/$started/exe" 2>/dev/null)" != "$program" ]; then
  fail "the launcher did not become the program: $(readlink "/proc/$started/exe" 2>/dev/null) $(cat "$scratch/program.log")"
else
  [ "$(readlink "/proc/$started/cwd")" = "$(readlink -f "$odd/share/tarvelin/archive")" ] ||
    fail "the program runs in $(readlink "/proc/$started/cwd"), not in the installed archive"
fi
kill "$started" 2>/dev/null || true
wait "$started" 2>/dev/null || true
started=

[ "$failures" -eq 0 ] || exit 1
echo "installation checked: launcher and program, 31 archive files, StarDict and dictd editions, manual pages, 6 icons," \
  "desktop entry, metainfo"
