#!/usr/bin/env bash
# Builds the content layer's libFuzzer target with clang and runs it for a bounded time
# (FUZZ_SECONDS, default 120) on a working copy of the seed corpus. A finding is saved under
# build-fuzz/artifacts/ and replays with: build-fuzz/fuzz/fuzz_content FILE
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
seconds=${FUZZ_SECONDS:-120}
jobs=${JOBS:-2}

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVELIN_FUZZ=ON -DTARVELIN_GUI=OFF -DTARVELIN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_content

# The working corpus grows from run to run; the committed seeds stay as they are.
corpus=$build/corpus
artifacts=$build/artifacts
mkdir -p "$corpus" "$artifacts"
for seed in fuzz/corpus/*; do
  [ -e "$corpus/${seed##*/}" ] || cp "$seed" "$corpus/"
done

# Every few inputs the target writes and reads a real file: memory-backed is quicker.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

log=$build/fuzz.log
set +e
"$build/fuzz/fuzz_content" "$corpus" -dict=fuzz/content.dict -max_len=1024 -max_total_time="$seconds" \
  -print_final_stats=1 -artifact_prefix="$artifacts/" 2>&1 | tee "$log" | grep -v -E '^#[0-9]+\s+(NEW|REDUCE)'
status=${PIPESTATUS[0]}
set -e

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
echo "fuzz: ${executions:-unknown} executions in at most ${seconds} s; corpus now $(ls "$corpus" | wc -l) inputs"
if [ "$status" -ne 0 ]; then
  echo "fuzz: the target failed (status $status); see $log and $artifacts/" >&2
  exit "$status"
fi
