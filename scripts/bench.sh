#!/usr/bin/env bash
# Builds and runs the benchmarks. Each figure is ours against a reference measured beside it
# in the same run; nothing passes or fails on time. Prints a summary table at the end and
# writes it as markdown to build-bench/bench.md.
#
#   BENCH_STARTUP_RUNS  start-ups of each program, alternating (default 30)
#   JOBS                parallel build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=$root/build-bench
runs=${BENCH_STARTUP_RUNS:-30}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVELIN_BENCHMARKS=ON -DTARVELIN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
bin=$build/bench
program=$build/bin/tarvelin

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelin-bench.XXXXXX")
# Our X server and window manager, and the program under measurement while one is kept running.
pids=()
kept=
cleanup() {
  local pid
  for pid in $kept "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

export TARVELIN_BENCH_TABLE=$build/bench.tsv
: >"$TARVELIN_BENCH_TABLE"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

heading() { printf '\n== %s\n' "$*"; }
row() { printf '%s\t%s\t%s\t%s\n' "$@" | tee -a "$TARVELIN_BENCH_TABLE"; }
median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

heading "loader: content::loadTextFile against open + fstat + read into a string"
"$bin/loader_bench"

export QT_QPA_PLATFORM=offscreen
heading "text view: forms::Memo::SetText against QPlainTextEdit::setPlainText (offscreen)"
"$bin/text_view_bench"
heading "opening a section: click on a key against read + QPlainTextEdit::setPlainText (offscreen)"
"$bin/section_bench"
heading "hover: paints of the main window (offscreen)"
"$bin/hover_bench"
unset QT_QPA_PLATFORM

# A real X server with a window manager, on a display of its own.
heading "start-up and memory on Xvfb with openbox"
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec {display_fd}>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

archive=$work/archive
cp -r archive "$archive"
bare=("$bin/bare_window")
ours=("$program")

# Milliseconds from the process's creation until its window is viewable; the program is then ended.
start_once() {
  if [ "$1" = ours ]; then
    "$bin/startup_probe" --directory "$archive" -- "${ours[@]}" | cut -d' ' -f1
  else
    "$bin/startup_probe" -- "${bare[@]}" | cut -d' ' -f1
  fi
}

start_once ours >/dev/null
start_once bare >/dev/null
: >"$work/ours.ms"
: >"$work/bare.ms"
for i in $(seq "$runs"); do
  # Alternating which one goes first, so that neither always follows the other.
  if [ $((i % 2)) -eq 1 ]; then order=(ours bare); else order=(bare ours); fi
  for which in "${order[@]}"; do
    start_once "$which" >>"$work/$which.ms"
  done
done
printf 'start-up times, ms\n  tarvelin:    %s\n  bare window: %s\n' \
  "$(tr '\n' ' ' <"$work/ours.ms")" "$(tr '\n' ' ' <"$work/bare.ms")"
ours_ms=$(median <"$work/ours.ms")
bare_ms=$(median <"$work/bare.ms")
row "start-up to window mapped, median of $runs (vs bare Qt window)" "$ours_ms ms" "$bare_ms ms" \
  "$(ratio "$ours_ms" "$bare_ms")"

# Resident memory, in kB.
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# Waits until the process has used no processor time for half a second.
wait_idle() {
  local before after quiet=0
  before=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
  for _ in $(seq 300); do
    sleep 0.1
    after=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
    if [ "$after" = "$before" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    [ "$quiet" -ge 5 ] && return 0
    before=$after
  done
}
stop() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 100); do
    [ -d "/proc/$1" ] && [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" != Z ] || return 0
    sleep 0.05
  done
  kill -9 "$1" 2>/dev/null || true
}

# Starts a program in a directory, notes its memory at idle, clicks at x y of its window,
# notes its memory again and ends it. Sets idle_kb, opened_kb and title_changed.
memory_of() {
  local directory=$1 x=$2 y=$3 pid window title
  shift 3
  "$bin/startup_probe" --keep --directory "$directory" -- "$@" >"$work/probe.out"
  read -r _ pid window <"$work/probe.out"
  kept=$pid
  wait_idle "$pid"
  idle_kb=$(rss "$pid")
  title=$(xdotool getwindowname "$window")
  xdotool mousemove --window "$window" "$x" "$y" click 1
  sleep 0.3
  wait_idle "$pid"
  opened_kb=$(rss "$pid")
  title_changed=$([ "$title" != "$(xdotool getwindowname "$window")" ] && echo yes || echo no)
  stop "$pid"
  kept=
}
# Our program names the opened section in its title; a click that opened nothing is no figure.
memory_of_ours() {
  memory_of "$@" "$program"
  [ "$title_changed" = yes ] || echo "warning: the click at $2,$3 opened no section" >&2
}

largest=$(cd "$archive" && ls -S ./*.Z | head -n1)
largest=${largest#./}
read -r x y < <("$bin/bench_helper" trigger "$largest")
memory_of_ours "$archive" "$x" "$y"
ours_idle=$idle_kb ours_largest=$opened_kb
memory_of "$archive" 32 80 "$bin/bare_window" "$archive/$largest"
bare_idle=$idle_kb bare_largest=$opened_kb

capacity=$("$bin/bench_helper" capacity)
full=$work/full
cp -r "$archive" "$full"
"$bin/bench_helper" section 1 "$capacity" "$full/00001.Z"
read -r x y < <("$bin/bench_helper" trigger 00001.Z)
memory_of_ours "$full" "$x" "$y"
ours_full=$opened_kb
memory_of "$full" 32 80 "$bin/bare_window" "$full/00001.Z"
bare_full=$opened_kb

size_of() {
  awk -v b="$(stat -c %s "$1")" \
    'BEGIN { if (b >= 1048576) printf "%.0f MiB", b / 1048576; else printf "%.1f KiB", b / 1024 }'
}
row "memory (VmRSS) at idle (vs bare Qt window)" "$(mib "$ours_idle")" "$(mib "$bare_idle")" \
  "$(ratio "$ours_idle" "$bare_idle")"
row "memory after opening the largest section, $largest ($(size_of "$archive/$largest"))" \
  "$(mib "$ours_largest")" "$(mib "$bare_largest")" "$(ratio "$ours_largest" "$bare_largest")"
row "memory after opening a section of $(size_of "$full/00001.Z") (capacity)" \
  "$(mib "$ours_full")" "$(mib "$bare_full")" "$(ratio "$ours_full" "$bare_full")"

# The summary, as a table here and as markdown for the README.
heading "summary"
awk -F'\t' '
  { for (i = 1; i <= 4; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
  END {
    split("what ours reference ratio", title, " ")
    for (i = 1; i <= 4; i++) if (length(title[i]) > width[i]) width[i] = length(title[i])
    for (i = 1; i <= 4; i++) cell[0, i] = title[i]
    for (r = 0; r <= NR; r++)
      printf "%-*s  %*s  %*s  %*s\n", width[1], cell[r, 1], width[2], cell[r, 2], width[3], cell[r, 3],
        width[4], cell[r, 4]
  }' "$TARVELIN_BENCH_TABLE"
{
  echo "| what | ours | reference | ratio |"
  echo "|---|---:|---:|---:|"
  awk -F'\t' '{ printf "| %s | %s | %s | %s |\n", $1, $2, $3, $4 }' "$TARVELIN_BENCH_TABLE"
} >"$build/bench.md"
echo
echo "markdown: $build/bench.md"
