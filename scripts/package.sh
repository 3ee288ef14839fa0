#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage -b from the last commit, in a copy of it under
# OUTPUT_DIR (default build-deb), checks it with lintian and leaves the .deb files there, with
# their .changes and .buildinfo. Fails when lintian reports an error or a warning.
#   scripts/package.sh [OUTPUT_DIR]
# DEB_BUILD_OPTIONS=nocheck leaves the tests out. SOURCE_DATE_EPOCH is the last commit's time,
# so that two builds of one commit give the same bytes; uncommitted changes are not built.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-deb}")
name=$(dpkg-parsechangelog -S Source)
version=$(dpkg-parsechangelog -S Version)
tree=$out/src/$name-$version

rm -rf "$out"
mkdir -p "$tree"
if git rev-parse --verify -q HEAD >/dev/null 2>&1; then
  commit=$(git rev-parse --short HEAD)
  git archive HEAD | tar -x -C "$tree"
  export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct HEAD)}
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "package: built from commit $commit; the uncommitted changes are not in it" >&2
  fi
else
  # Not a git checkout: the tree as it is, without build output. dpkg-buildpackage takes the
  # time from debian/changelog.
  tar -c --exclude=./build --exclude='./build-*' --exclude=./.git . | tar -x -C "$tree"
fi

# The build profile goes with the option, so that the test tools are not asked for either.
options=(-b -us -uc -J"${JOBS:-$(nproc)}")
if [[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* ]]; then
  options+=(-Pnocheck)
fi
(cd "$tree" && dpkg-buildpackage "${options[@]}")
mv "$out/src"/*.deb "$out/src"/*.changes "$out/src"/*.buildinfo "$out"/
rm -rf "$out/src"

changes=$(ls "$out"/*.changes)
echo "lintian --pedantic:"
lintian --pedantic --display-info --display-experimental --fail-on error,warning "$changes" ||
  { echo "package: lintian reports an error or a warning" >&2; exit 1; }
echo "package: $(ls "$out/${name}_${version}"_*.deb)"
