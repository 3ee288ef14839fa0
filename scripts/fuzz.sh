#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (FUZZ_SECONDS, default
# 120) on a working copy of the seed corpus: fuzz_content, the loading path with failures put
# into its system calls, then fuzz_text_view, the same bytes on through the text view offscreen.
# Then replays both working corpora in a build with clang's source coverage and prints how much
# of the loader and of the text view they reach (FUZZ_COVERAGE=0 leaves that out). A finding is
# saved under build-fuzz/artifacts/ and replays with: build-fuzz/fuzz/fuzz_content FILE
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
seconds=${FUZZ_SECONDS:-120}
jobs=${JOBS:-2}

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVELIN_FUZZ=ON -DTARVELIN_GUI=ON -DTARVELIN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_content fuzz_text_view

# Every few inputs the content target writes and reads a real file: memory-backed is quicker.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export QT_QPA_PLATFORM=offscreen

artifacts=$build/artifacts
mkdir -p "$artifacts"
status=0
for target in fuzz_content fuzz_text_view; do
  # The working corpus grows from run to run; the committed seeds stay as they are.
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  for seed in fuzz/corpus/*; do
    [ -e "$corpus/${seed##*/}" ] || cp "$seed" "$corpus/"
  done
  # Qt and fontconfig keep what they load for the whole run, and the view lives until the end:
  # not leaks of ours, and none is checked for.
  options=()
  leaks=1
  [ "$target" = fuzz_text_view ] && options+=(-detect_leaks=0) && leaks=0
  log=$build/$target.log
  set +e
  ASAN_OPTIONS="detect_leaks=$leaks${ASAN_OPTIONS:+:$ASAN_OPTIONS}" "$build/fuzz/$target" "$corpus" -dict=fuzz/content.dict -max_len=1024 -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "${options[@]}" 2>&1 | tee "$log" |
    grep -v -E '^#[0-9]+\s+(NEW|REDUCE)'
  result=${PIPESTATUS[0]}
  set -e
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$target: ${executions:-unknown} executions in at most ${seconds} s; corpus now $(ls "$corpus" | wc -l) inputs"
  if [ "$result" -ne 0 ]; then
    echo "$target: the target failed (status $result); see $log and $artifacts/" >&2
    status=$result
  fi
done
[ "$status" -eq 0 ] || exit "$status"
[ "${FUZZ_COVERAGE:-1}" = 1 ] || exit 0

# The corpus drivers replay every input once; built with source coverage, they tell which
# lines and branches of the code under test the corpora reach.
coverage=build-fuzz-coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$coverage" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DTARVELIN_TESTS=ON >/dev/null
cmake --build "$coverage" -j "$jobs" --target fuzz_corpus_driver fuzz_text_view_corpus_driver
rm -f "$coverage"/*.profraw
LLVM_PROFILE_FILE="$coverage/content-%p.profraw" "$coverage/fuzz/fuzz_corpus_driver" "$build/corpus/fuzz_content" \
  2>/dev/null | tail -1
LLVM_PROFILE_FILE="$coverage/text-view-%p.profraw" "$coverage/fuzz/fuzz_text_view_corpus_driver" \
  "$build/corpus/fuzz_text_view" 2>/dev/null | tail -1
llvm-profdata-14 merge -sparse "$coverage"/content-*.profraw -o "$coverage/content.profdata"
llvm-profdata-14 merge -sparse "$coverage"/text-view-*.profraw -o "$coverage/text-view.profdata"
echo "fuzz_content corpus, coverage of the loader and the code page:"
llvm-cov-14 report "$coverage/fuzz/fuzz_corpus_driver" -instr-profile="$coverage/content.profdata" \
  src/content/archive_file.cpp src/content/cp1251.cpp
echo "fuzz_text_view corpus, coverage of the text view:"
llvm-cov-14 report "$coverage/fuzz/fuzz_text_view_corpus_driver" -instr-profile="$coverage/text-view.profdata" \
  src/forms/widgets.cpp src/content/cp1251.cpp
