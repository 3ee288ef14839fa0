#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing tarvelin need, if any
# is missing. Every package name the project uses is in this file.
set -euo pipefail

packages=(
  # build; dictzip compresses the StarDict edition of the dictionary
  build-essential cmake qt6-base-dev qt6-base-dev-tools libgl-dev dictzip
  # run: the fonts that stand in for Arial, Impact and MS Sans Serif, and the toolkit's own
  # texts (the text view's menu) in Russian
  fonts-liberation fonts-dejavu-core qt6-translations-l10n
  # tests: a virtual X server, a window manager and the tools that drive them from outside;
  # sdcv, a dictionary client, reads the StarDict edition
  xvfb xauth openbox xdotool wmctrl x11-utils imagemagick sdcv
  # the end-to-end driver (standard library only), and the artwork generator
  python3 python3-pil
  # installation: the desktop entry's and metainfo's validators, and the Debian package's dependencies
  desktop-file-utils appstream dpkg-dev
  # fuzzing: clang with libFuzzer and the sanitizer runtimes
  clang-14 libclang-rt-14-dev
  # benchmarks: Google Benchmark, and XCB for timing a window's appearance on the X server
  libbenchmark-dev libxcb1-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
