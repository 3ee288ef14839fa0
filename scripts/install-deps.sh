#!/usr/bin/env bash
# Installs the Debian packages of the named groups that are missing. Every package name the
# project uses is in the list below, one group and its packages a line; each make target asks
# only for the groups it needs (make run: build run; make test: build run test; ...).
#   scripts/install-deps.sh GROUP...
set -euo pipefail

list=$(cat <<'EOF'
build    build-essential cmake qt6-base-dev qt6-base-dev-tools libgl-dev
build    dictzip dictfmt          # make the dictd edition and compress both editions of the dictionary
run      fonts-liberation fonts-dejavu-core    # stand in for Arial, Impact and MS Sans Serif
run      qt6-translations-l10n    # the toolkit's own texts (the text view's menu) in Russian
test     xvfb xauth openbox xdotool wmctrl x11-utils imagemagick   # a virtual X server, driven from outside
test     sdcv                     # a dictionary client, reads the StarDict edition
test     dictd dict               # a DICT server of the test's own and its client, for the dictd edition
test     python3 python3-pil      # the end-to-end driver, and the artwork generator
test     desktop-file-utils appstream man-db   # validators of the desktop entry, metainfo and manual pages
test     dbus at-spi2-core python3-pyatspi     # a D-Bus session and the accessibility bus, read as a screen reader does
package  dpkg-dev debhelper lintian     # the Debian package, built and checked
fuzz     clang-14 libclang-rt-14-dev llvm-14   # clang with libFuzzer and the sanitizer runtimes; llvm-cov
bench    libbenchmark-dev libxcb1-dev   # Google Benchmark, and XCB to time a window appearing
EOF
)

if [ $# -eq 0 ]; then
  echo "usage: scripts/install-deps.sh GROUP... (groups: $(awk 'NF { print $1 }' <<<"$list" | uniq | tr '\n' ' '))" >&2
  exit 2
fi
for group in "$@"; do
  awk -v group="$group" '$1 == group { found = 1 } END { exit !found }' <<<"$list" ||
    { echo "scripts/install-deps.sh: no group $group" >&2; exit 2; }
done

packages=$(awk -v groups=" $* " '{ sub(/#.*/, "") } NF && index(groups, " " $1 " ") {
  for (i = 2; i <= NF; i++) print $i }' <<<"$list")
missing=()
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
# sudo starts its command in an environment of its own: env carries the setting across.
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null ||
    { echo "installing needs root: run this as root, or install sudo" >&2; exit 1; }
  as_root=(sudo "${as_root[@]}")
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
