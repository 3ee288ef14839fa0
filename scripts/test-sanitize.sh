#!/usr/bin/env bash
# The whole suite (program and tests) built with the address and undefined-behaviour
# sanitizers, in build-sanitize. Any report fails the test it comes from. The options are
# exported, so that a program a test starts (the end-to-end tests start the real one) runs
# under the same rules.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${BUILD_SANITIZE:-build-sanitize}
jobs=${JOBS:-$(nproc)}
# -O1 as the sanitizers' authors advise: unoptimised code under the address sanitizer is
# several times slower again, enough to make the end-to-end tests wait out their patience on
# large files.
flags="-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
  -DTARVELIN_GUI=ON -DTARVELIN_TESTS=ON -DTARVELIN_TIMEOUT_SCALE=4 >/dev/null
cmake --build "$build" -j "$jobs"

# LeakSanitizer cannot work under ptrace (some containers and debuggers): ask a tiny leaking
# program whether it does here, rather than fail every test for the wrong reason.
leaks=1
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstdlib>\nvoid* volatile kept;\nint main() { kept = std::malloc(7); kept = nullptr; }\n' >"$probe/leak.cpp"
"${CXX:-c++}" $flags "$probe/leak.cpp" -o "$probe/leak"
report=$(ASAN_OPTIONS=detect_leaks=1 "$probe/leak" 2>&1 || true)
if [[ $report != *"LeakSanitizer: detected memory leaks"* ]]; then
  echo "test-sanitize: LeakSanitizer does not work here; leaks are not checked" >&2
  leaks=0
fi

export ASAN_OPTIONS="detect_leaks=$leaks:check_initialization_order=1:detect_stack_use_after_return=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Only memory that a system library keeps for itself until the end is let off: see the file.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

cd "$build"
ctest --output-on-failure -j "$jobs"
