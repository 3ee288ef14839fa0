#!/usr/bin/env bash
# The whole suite, headless: CTest runs every test and prints its summary.
set -euo pipefail
build=${1:-build}
cd "$build"
ctest --output-on-failure -j "$(nproc)"
