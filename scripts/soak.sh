#!/usr/bin/env bash
# The soak run: ten thousand section openings in one process, under the offscreen platform,
# with resident memory compared between the first round and the end. Built on its own in
# build-soak, with the program beneath it. SOAK_SANITIZE=1 builds it with the address and
# undefined-behaviour sanitizers instead (build-soak-sanitize), where the leak check at exit
# takes the place of the memory comparison; that run takes many minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}

if [ "${SOAK_SANITIZE:-0}" = 1 ]; then
  build=build-soak-sanitize
  flags="-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  cmake -S tests/soak -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
else
  build=build-soak
  cmake -S tests/soak -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$jobs" --target soak_test

start=$SECONDS
status=0
QT_QPA_PLATFORM=offscreen TARVELIN_ARCHIVE="$root/archive" "$build/soak_test" || status=$?
echo "soak: $((SECONDS - start)) s, status $status"
exit "$status"
