#!/usr/bin/env bash
# The race harness with the writer the locks and the lease cannot see: it rewrites the file in
# place without any lock, and neither it nor the reader owns the file (it belongs to root, as the
# installed archive does), so no read lease is granted. Prints, for RACE_RUNS runs (default 3) of
# RACE_LOADS loads (default 5000), how many texts were whole, refused, empty and torn. Run as root:
# the writer runs as RACE_WRITER (default nobody), the reader as RACE_READER (default daemon).
# Built in build-soak, beside the soak run.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "race.sh: run it as root, to run the writer and the reader as other users" >&2; exit 1; }
build="build-soak"
cmake -S tests/soak -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target race_measure >/dev/null

scratch=$(mktemp -d)
writer=
cleanup() {
  [ -z "$writer" ] || kill "$writer" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
cp "$build/race_measure" "$scratch/race_measure"
chmod 755 "$scratch" "$scratch/race_measure"
printf 'M\r\n' >"$scratch/00001.Z"
chmod 666 "$scratch/00001.Z"
# setpriv becomes the program it starts, so that $! is the writer itself.
as() { printf '%s\n' setpriv --reuid="$1" --regid="$(id -g "$1")" --clear-groups; }
mapfile -t as_writer < <(as "${RACE_WRITER:-nobody}")
mapfile -t as_reader < <(as "${RACE_READER:-daemon}")

for _ in $(seq "${RACE_RUNS:-3}"); do
  "${as_writer[@]}" "$scratch/race_measure" --write "$scratch/00001.Z" &
  writer=$!
  sleep 0.3
  "${as_reader[@]}" "$scratch/race_measure" "$scratch/00001.Z" "${RACE_LOADS:-5000}"
  kill "$writer"
  wait "$writer" 2>/dev/null || true
  writer=
done
