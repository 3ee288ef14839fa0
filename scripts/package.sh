#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and prints the path of the .deb.
# CPack's own report goes to stderr, so that stdout is the path alone.
#   scripts/package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: scripts/package.sh BUILD_DIR}" && pwd)
if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "$build has no CPackConfig.cmake: configure it with TARVELIN_GUI on" >&2
  exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
cd "$build"
cpack --config CPackConfig.cmake -G DEB 2>&1 | tee "$log" >&2
deb=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$log")
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "cpack reported no package" >&2
  exit 1
fi
echo "$deb"
