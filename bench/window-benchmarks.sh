#!/usr/bin/env bash
# Benchmarks of the brisktune window (offscreen): converting a 10-minute file through
# the window against brisktune-cli, the window's peak memory for a 10-minute and a
# 3-hour file, adding a folder of 10,000 files and removing them, and the processor
# time of the idle window. Writes its section of bench/RESULTS.md (replacing an
# earlier one).
# Needs ffmpeg (a benchmark-only dependency) to make the input.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRISKTUNE_TESTS=ON >/dev/null
cmake --build "$build" -j2 --target brisktune brisktune-cli brisktune_window_bench lame_enc
bin=$build/bin
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d "${TMPDIR:-/tmp}/brisktune-wbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Windows of their own: with another window of the user's open, they would hand their
# files over and end.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

make_input() {  # <seconds> <file>
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$1" \
    -f lavfi -i "sine=frequency=523:sample_rate=44100:duration=$1" \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=$1" \
    -filter_complex "[0][1][2]amix=inputs=3,aformat=channel_layouts=stereo" -c:a aac -b:a 128k "$2"
}
echo "Making a 10-minute and a 3-hour input ..."
make_input 600 "$work/long.m4a"
make_input 10800 "$work/book.m4a"

best() { sort -n | head -1; }
window_convert() { "$bin/brisktune_window_bench" convert "$work/long.m4a" 2>/dev/null | awk '/^convert/ {print $2}'; }
cli_convert() {
  mkdir -p "$work/cli"
  local s e; s=$(date +%s.%N); "$bin/brisktune-cli" -o "$work/cli" "$work/long.m4a" >/dev/null 2>&1; e=$(date +%s.%N)
  echo "$e - $s" | bc -l
}
# The two are alternated so that a busy minute of a shared machine falls on both
# alike. The verdict takes the median of each: on a shared machine one lucky run of
# either side (seen: the same file in 7.6 to 8.9 s) would decide a ratio of fastest runs.
runs=${WINDOW_BENCH_RUNS:-7}
echo "Converting (window and brisktune-cli, alternately, $runs times each) ..."
w=(); c=()
for ((i = 0; i < runs; ++i)); do w+=("$(window_convert)"); c+=("$(cli_convert)"); done
window=$(printf '%s\n' "${w[@]}" | best); cli=$(printf '%s\n' "${c[@]}" | best)
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
window_median=$(printf '%s\n' "${w[@]}" | median); cli_median=$(printf '%s\n' "${c[@]}" | median)
ratio=$(echo "$window / $cli" | bc -l)
ratio_median=$(echo "$window_median / $cli_median" | bc -l)

# The window's peak memory (GNU time's largest resident set of the window and of the
# decoder it waits for) converting the 10-minute file and the 3-hour one.
peak_of() {
  /usr/bin/time -f "%M %e" -o "$work/peak.txt" "$bin/brisktune_window_bench" convert "$1" >/dev/null 2>&1
  cat "$work/peak.txt"
}
echo "Peak memory of the window, 10 minutes and 3 hours ..."
read -r long_peak long_seconds < <(peak_of "$work/long.m4a")
read -r book_peak book_seconds < <(peak_of "$work/book.m4a")
long_mb=$(echo "$long_peak / 1024" | bc -l); book_mb=$(echo "$book_peak / 1024" | bc -l)
growth=$(echo "$book_mb - $long_mb" | bc -l)

echo "Adding and removing 10,000 files ..."
folder=$("$bin/brisktune_window_bench" folder 10000 2>/dev/null)
add=$(awk '/^add/ {print $3}' <<<"$folder"); remove=$(awk '/^remove/ {print $3}' <<<"$folder")

echo "Measuring the idle window for 20 s ..."
mkdir -p "$work/home/Desktop"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config "$bin/brisktune" 2>/dev/null &
pid=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
t0=$(ticks); sleep 20; t1=$(ticks)
kill -TERM "$pid"; wait "$pid" || true
hz=$(getconf CLK_TCK)
idle=$(echo "($t1 - $t0) / $hz / 20 * 100" | bc -l)

verdict() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo met; else echo "**missed**"; fi; }
section=$({
  echo
  echo "## The window (bench/window-benchmarks.sh)"
  echo
  echo "Made on $(date +%F), offscreen (QT_QPA_PLATFORM=offscreen), on $(nproc) processors ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')). Load average $(cut -d' ' -f1 /proc/loadavg) at the end. Conversions: the median of $runs alternated runs each (the fastest in brackets)."
  echo
  echo "| Measure | Result | Target | |"
  echo "|---|---|---|---|"
  printf '| Convert of one 10-minute file through the window | %.2f s (%.2f s) | | |\n' "$window_median" "$window"
  printf '| brisktune-cli, the same file | %.2f s (%.2f s) | | |\n' "$cli_median" "$cli"
  printf '| window ÷ brisktune-cli | %.3f (%.3f) | ≤ 1.05 | %s |\n' "$ratio_median" "$ratio" "$(verdict "$ratio_median <= 1.05")"
  printf '| Add Folder of 10,000 files (no subfolders) | %.2f s | ≤ 5 s | %s |\n' "$add" "$(verdict "$add <= 5")"
  printf '| Remove of all 10,000 rows | %.3f s | ≤ 2 s | %s |\n' "$remove" "$(verdict "$remove <= 2")"
  printf '| peak memory of the window converting the 10-minute file (%.1f s) | %.1f MB | | |\n' "$long_seconds" "$long_mb"
  printf '| peak memory of the window converting a 3-hour file (%.1f s) | %.1f MB | | |\n' "$book_seconds" "$book_mb"
  printf '| the 3-hour file over the 10-minute one | %+.1f MB | ≤ 30 MB | %s |\n' "$growth" "$(verdict "$growth <= 30")"
  printf '| processor time of the idle window | %.3f %% of a core | < 0.5 %% | %s |\n' "$idle" "$(verdict "$idle < 0.5")"
})
# The section replaces its earlier self; the sections after it (other scripts') stay.
results=bench/RESULTS.md
before="" after=""
if [[ -f $results ]]; then
  before=$(sed '/^## The window/,$d' "$results")
  after=$(awk 'f == 2 {print; next} /^## The window/ {f = 1; next} f == 1 && /^## / {f = 2; print}' "$results")
fi
printf '%s\n%s\n\n%s\n' "$before" "$section" "$after" > "$results"
echo "$section"
