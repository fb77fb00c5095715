#!/usr/bin/env bash
# Speed and memory of brisktune-cli against ffmpeg, written to the top of
# bench/RESULTS.md (the window's section, from bench/window-benchmarks.sh, is kept).
# Needs ffmpeg, lame and GNU time (benchmark-only dependencies).
#   bench/run-benchmarks.sh [BUILD_FOLDER]      (default: build)
# Targets, on 2 processors:
#   - one 10-minute file with the default -j: at most 0.65 x the time of
#     ffmpeg -i IN -c:a libmp3lame -b:a 128k -joint_stereo 0 -reservoir 0 OUT;
#   - six files with -j 2: at least 1.85 x faster than -j 1;
#   - peak memory of a 40-minute file: under 64 MB.
# Beside the -j figures: the processor time of each run, -j 1 held to one processor
# (taskset), and a 10-minute file converted after a 2-minute one with -j 2 against
# the 10-minute file alone (the last file of a run gets the freed processor).
# The two sides of every comparison take turns (RUNS times each), and the medians
# count: the machine is shared, and a busy minute must not fall on one side alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin=$build/bin
cli=$bin/brisktune-cli
runs=${RUNS:-5}
for tool in ffmpeg lame /usr/bin/time taskset; do
  command -v "$tool" >/dev/null || { echo "run-benchmarks.sh needs $tool (apt-get install ${tool##*/})" >&2; exit 1; }
done
[[ -x $cli && -x $bin/faad ]] || { echo "build brisktune-cli first: $cli" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brisktune-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -y)

# Music-like input: two tones and a little noise, 44.1 kHz stereo AAC at 128 kbit/s.
make_input() {  # <seconds> <file>
  "${ff[@]}" -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$1" \
    -f lavfi -i "sine=frequency=523:sample_rate=44100:duration=$1" \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=$1" \
    -filter_complex "[0][1][2]amix=inputs=3,aformat=channel_layouts=stereo" -c:a aac -b:a 128k "$2"
}
echo "Making inputs in $work ..."
make_input 600 "$work/long.m4a"
make_input 2400 "$work/forty.m4a"
for i in 1 2 3 4 5 6; do make_input 120 "$work/six-$i.m4a"; done
mkdir -p "$work/out"

# timed <label> <command...>: wall seconds, peak RSS (KiB) and processor seconds
# (user + system) of the command and its waited-for descendants, into $seconds, $peak
# and $cpu.
timed() {
  local label=$1; shift
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
    { echo "$label failed:" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  local user system
  read -r seconds peak user system < "$work/time.txt"
  cpu=$(awk "BEGIN{printf \"%.2f\", $user + $system}")
  echo "$label: ${seconds} s, peak ${peak} KiB, processor ${cpu} s"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END{print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# One 10-minute file: brisktune-cli (default -j) and ffmpeg, alternating.
cli_times=(); ff_times=()
for ((r = 0; r < runs; ++r)); do
  timed "brisktune-cli, 10 min" "$cli" -b 128 -o "$work/out" "$work/long.m4a"; cli_times+=("$seconds")
  timed "ffmpeg, 10 min" "${ff[@]}" -i "$work/long.m4a" -c:a libmp3lame -b:a 128k -joint_stereo 0 -reservoir 0 \
    "$work/ff.mp3"; ff_times+=("$seconds")
done
cli_long=$(median "${cli_times[@]}"); ffmpeg_long=$(median "${ff_times[@]}")

# Six files: -j 1, -j 2, and -j 1 held to one processor, in turn.
six=("$work"/six-*.m4a)
j1_times=(); j2_times=(); j1_cpus=(); j2_cpus=(); pinned_times=()
six_runs=$((runs + 1))
for ((r = 0; r < six_runs; ++r)); do
  timed "brisktune-cli -j 1, six files" "$cli" -j 1 -o "$work/out" "${six[@]}"; j1_times+=("$seconds"); j1_cpus+=("$cpu")
  timed "brisktune-cli -j 2, six files" "$cli" -j 2 -o "$work/out" "${six[@]}"; j2_times+=("$seconds"); j2_cpus+=("$cpu")
  timed "brisktune-cli -j 1 on one processor, six files" taskset -c 0 "$cli" -j 1 -o "$work/out" "${six[@]}"
  pinned_times+=("$seconds")
done
j1=$(median "${j1_times[@]}"); j2=$(median "${j2_times[@]}")
j1_cpu=$(median "${j1_cpus[@]}"); j2_cpu=$(median "${j2_cpus[@]}"); pinned=$(median "${pinned_times[@]}")

# The last file of a run: the 10-minute file after a 2-minute one (-j 2), against the
# 10-minute file alone, in turn.
tail_times=(); alone_times=()
for ((r = 0; r < six_runs; ++r)); do
  timed "brisktune-cli -j 2, a 2-minute and a 10-minute file" "$cli" -j 2 -o "$work/out" "$work/six-1.m4a" \
    "$work/long.m4a"; tail_times+=("$seconds")
  timed "brisktune-cli -j 2, the 10-minute file alone" "$cli" -j 2 -o "$work/out" "$work/long.m4a"
  alone_times+=("$seconds")
done
tail_pair=$(median "${tail_times[@]}"); tail_alone=$(median "${alone_times[@]}")

# Memory: the 40-minute file (and the 10-minute one, for the curve).
timed "brisktune-cli, 40 min" "$cli" -o "$work/out" "$work/forty.m4a"; forty_peak=$peak; forty_time=$seconds
timed "brisktune-cli, 10 min" "$cli" -o "$work/out" "$work/long.m4a"; long_peak=$peak

# What the machine gives: two lame runs side by side against one after the other
# (2.0 would be two free cores; 1.0 means the second core brought nothing).
"$bin/faad" -d -o "$work/ref.wav" "$work/long.m4a" >/dev/null 2>&1
one_lame() { lame --quiet --cbr -b 128 -m s --nores "$work/ref.wav" "$work/c1.mp3"; }
two_lames() { one_lame & lame --quiet --cbr -b 128 -m s --nores "$work/ref.wav" "$work/c2.mp3"; wait; }
export -f one_lame two_lames; export work
timed "lame alone" bash -c one_lame; lame_one=$seconds
timed "two lames side by side" bash -c two_lames; lame_two=$seconds
machine=$(awk "BEGIN{printf \"%.2f\", 2 * $lame_one / $lame_two}")

ratio_ff=$(awk "BEGIN{printf \"%.2f\", $cli_long / $ffmpeg_long}")
speedup=$(awk "BEGIN{printf \"%.2f\", $j1 / $j2}")
# -j 1 keeps more than one processor busy (faad decodes while the encoder encodes), so
# -j 2 cannot beat half of -j 1's processor time: the most -j 2 can gain over it.
ceiling=$(awk "BEGIN{printf \"%.2f\", $j1 / ($j1_cpu / 2)}")
j1_cores=$(awk "BEGIN{printf \"%.2f\", $j1_cpu / $j1}")
efficiency=$(awk "BEGIN{printf \"%.0f\", 100 * ($j2_cpu / 2) / $j2}")
pinned_speedup=$(awk "BEGIN{printf \"%.2f\", $pinned / $j2}")
tail_ratio=$(awk "BEGIN{printf \"%.2f\", $tail_pair / $tail_alone}")
forty_mb=$(awk "BEGIN{printf \"%.1f\", $forty_peak / 1024}")
long_mb=$(awk "BEGIN{printf \"%.1f\", $long_peak / 1024}")
verdict() { awk "BEGIN{exit !($1)}" && echo met || echo "**missed**"; }
cores=$(nproc)
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
ram=$(awk '/MemTotal/{printf "%.1f GiB", $2/1048576}' /proc/meminfo)
load=$(cut -d' ' -f1-3 /proc/loadavg)
shared=${BENCH_NOTE:-"Load average at the end of the run: $load."}

results=$root/bench/RESULTS.md
window=""
[[ -f $results ]] && window=$(sed -n '/^## The window/,$p' "$results")
cat > "$results" <<RESULTS
# Benchmark results

Made by \`bench/run-benchmarks.sh\` on $(date -u +%Y-%m-%d). Medians of $runs alternated runs for the
10-minute file, of ${six_runs} for the -j runs (every run is listed below).

Machine: $cores processors ($cpu), $ram of memory. $shared

Inputs: a 10-minute, a 40-minute and six 2-minute 44.1 kHz stereo AAC files (ffmpeg's AAC
encoder, 128 kbit/s; two tones and pink noise). All MP3s at 128 kbit/s CBR, plain stereo,
no bit reservoir.

| Measure | Result | Target | |
|---|---|---|---|
| brisktune-cli (default -j), one 10-minute file | ${cli_long} s | | |
| ffmpeg -c:a libmp3lame -b:a 128k -joint_stereo 0 -reservoir 0 | ${ffmpeg_long} s | | |
| brisktune-cli ÷ ffmpeg | ${ratio_ff} | ≤ 0.65 | $(verdict "$ratio_ff <= 0.65") |
| six files, -j 1 | ${j1} s | | |
| six files, -j 2 | ${j2} s | | |
| speed-up of -j 2 over -j 1 | ${speedup} × | ≥ 1.85 × on 2 cores | $(verdict "$speedup >= 1.85") |
| processors -j 1 keeps busy (processor time ÷ wall time) | ${j1_cores} | | |
| the most -j 2 can gain over that -j 1 (its wall time ÷ half its processor time) | ${ceiling} × | | |
| -j 2's use of two processors (half its processor time ÷ its wall time) | ${efficiency} % | | |
| six files, -j 1 held to one processor (taskset -c 0) | ${pinned} s | | |
| speed-up of -j 2 over -j 1 on one processor | ${pinned_speedup} × | | |
| a 10-minute file after a 2-minute one, -j 2 | ${tail_pair} s | | |
| the 10-minute file alone, -j 2 | ${tail_alone} s | | |
| the pair ÷ the 10-minute file alone | ${tail_ratio} | | |
| peak memory, 40-minute file (${forty_time} s) | ${forty_mb} MB | < 64 MB | $(verdict "$forty_mb < 64") |
| peak memory, 10-minute file | ${long_mb} MB | (for the curve) | |
| the machine's own speed-up: two lame runs side by side against one after the other | ${machine} × | (calibration) | |

Every run: brisktune-cli 10 min ${cli_times[*]}; ffmpeg 10 min ${ff_times[*]};
-j 1 ${j1_times[*]} (processor ${j1_cpus[*]}); -j 2 ${j2_times[*]} (processor ${j2_cpus[*]});
-j 1 on one processor ${pinned_times[*]}; pair ${tail_times[*]}; alone ${alone_times[*]} (seconds).

The peak memory is GNU time's maximum resident set size of brisktune-cli and the
processes it waited for (its worker and the worker's faad), the largest of them.

$window
RESULTS
echo "Wrote bench/RESULTS.md"
sed -n '1,/^## The window/p' "$results"
