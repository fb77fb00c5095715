#!/usr/bin/env bash
# Speed, memory and sound of brisktune-cli against ffmpeg and lame, written to the top
# of bench/RESULTS.md (the window's section, from bench/window-benchmarks.sh, is kept).
# Needs ffmpeg, lame and GNU time (benchmark-only dependencies), and a build with the
# tests (sound_compare, mp3_check_bench).
#   bench/run-benchmarks.sh [BUILD_FOLDER]      (default: build)
# Targets, on 2 processors:
#   - one 10-minute file with the default -j: at most 0.60 x the time of
#     ffmpeg -i IN -c:a libmp3lame -b:a 128k OUT (its defaults: joint stereo, the bit
#     reservoir, an Info tag);
#   - six files with -j 2: at most 1.05 x the same ffmpeg command run two at a time
#     (xargs -P 2);
#   - peak memory of a 40-minute file: under 64 MB.
# Beside them: -j 1 against -j 2, the last file of a run, the cost of the check every
# MP3 passes before it takes its name, and the sound at the four bitrates against
# lame -b N on the same decoded audio and ffmpeg's default MP3 (window SNR against
# the source, gain-compensated).
# The two sides of every comparison take turns (RUNS times each), and the medians
# count: the machine is shared, and a busy minute must not fall on one side alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin=$build/bin
cli=$bin/brisktune-cli
runs=${RUNS:-5}
for tool in ffmpeg lame /usr/bin/time taskset xargs; do
  command -v "$tool" >/dev/null || { echo "run-benchmarks.sh needs $tool (apt-get install ${tool##*/})" >&2; exit 1; }
done
for program in "$cli" "$bin/faad" "$bin/sound_compare" "$bin/mp3_check_bench"; do
  [[ -x $program ]] || { echo "build brisktune with its tests first: $program" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brisktune-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -y)

# Music-like input, 44.1 kHz stereo AAC at 128 kbit/s: two tones and pink noise (the
# inputs of the speed rows since the first benchmarks).
make_input() {  # <seconds> <file>
  "${ff[@]}" -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$1" \
    -f lavfi -i "sine=frequency=523:sample_rate=44100:duration=$1" \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=$1" \
    -filter_complex "[0][1][2]amix=inputs=3,aformat=channel_layouts=stereo" -c:a aac -b:a 128k "$2"
}
# For the sound rows, something busier: swelling and vibrating tones, a bell-like
# partial that strikes every second, a chirp, and pink noise, each channel its own.
make_music() {  # <seconds> <file>
  # (A comma inside a filter's arguments is escaped: \, in the graph.)
  local left='0.2*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.3*t))+0.12*sin(2*PI*330.5*t+2*sin(2*PI*5*t))+0.1*sin(2*PI*1760*t)*exp(-6*mod(t\,1))+0.05*sin(2*PI*(100*t+400*mod(t\,4)*mod(t\,4)))'
  local right='0.18*sin(2*PI*277.2*t)*(0.6+0.4*sin(2*PI*0.2*t))+0.12*sin(2*PI*415.3*t+2*sin(2*PI*4*t))+0.1*sin(2*PI*2637*t)*exp(-5*mod(t+0.5\,1))+0.05*sin(2*PI*(150*t+300*mod(t\,3)*mod(t\,3)))'
  "${ff[@]}" -f lavfi -i "aevalsrc=${left}|${right}:s=44100:d=$1" \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.04:sample_rate=44100:duration=$1" \
    -filter_complex "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0" -c:a aac -b:a 192k "$2"
}
echo "Making inputs in $work ..."
make_input 600 "$work/long.m4a"
make_input 2400 "$work/forty.m4a"
for i in 1 2 3 4 5 6; do make_input 120 "$work/six-$i.m4a"; done
make_music 60 "$work/music.m4a"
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
  timed "ffmpeg, 10 min" "${ff[@]}" -i "$work/long.m4a" -c:a libmp3lame -b:a 128k "$work/ff.mp3"
  ff_times+=("$seconds")
done
cli_long=$(median "${cli_times[@]}"); ffmpeg_long=$(median "${ff_times[@]}")

# Six files: brisktune-cli -j 2, ffmpeg two at a time, and brisktune-cli -j 1, in turn.
six=("$work"/six-*.m4a)
ffmpeg_pair() {
  printf '%s\n' "$@" | xargs -P 2 -I{} ffmpeg -hide_banner -loglevel error -y -i {} -c:a libmp3lame -b:a 128k {}.mp3
}
export -f ffmpeg_pair
j1_times=(); j2_times=(); j1_cpus=(); j2_cpus=(); ffpair_times=()
six_runs=$((runs + 1))
for ((r = 0; r < six_runs; ++r)); do
  timed "brisktune-cli -j 2, six files" "$cli" -j 2 -o "$work/out" "${six[@]}"; j2_times+=("$seconds"); j2_cpus+=("$cpu")
  timed "ffmpeg, two at a time, six files" bash -c 'ffmpeg_pair "$@"' _ "${six[@]}"; ffpair_times+=("$seconds")
  timed "brisktune-cli -j 1, six files" "$cli" -j 1 -o "$work/out" "${six[@]}"; j1_times+=("$seconds"); j1_cpus+=("$cpu")
done
j1=$(median "${j1_times[@]}"); j2=$(median "${j2_times[@]}"); ffpair=$(median "${ffpair_times[@]}")
j1_cpu=$(median "${j1_cpus[@]}"); j2_cpu=$(median "${j2_cpus[@]}")

# The last file of a run: the 10-minute file after a 2-minute one (-j 2), against the
# 10-minute file alone, in turn.
tail_times=(); alone_times=()
for ((r = 0; r < runs; ++r)); do
  timed "brisktune-cli -j 2, a 2-minute and a 10-minute file" "$cli" -j 2 -o "$work/out" "$work/six-1.m4a" \
    "$work/long.m4a"; tail_times+=("$seconds")
  timed "brisktune-cli -j 2, the 10-minute file alone" "$cli" -j 2 -o "$work/out" "$work/long.m4a"
  alone_times+=("$seconds")
done
tail_pair=$(median "${tail_times[@]}"); tail_alone=$(median "${alone_times[@]}")

# Memory: the 40-minute file (and the 10-minute one, for the curve).
timed "brisktune-cli, 40 min" "$cli" -o "$work/out" "$work/forty.m4a"; forty_peak=$peak; forty_time=$seconds
timed "brisktune-cli, 10 min" "$cli" -o "$work/out" "$work/long.m4a"; long_peak=$peak

# The check before the 10-minute MP3 takes its name, alone.
check=$("$bin/mp3_check_bench" "$work/out/long.mp3" 128 9 | awk '/^check/ {print $2}')
check_share=$(awk "BEGIN{printf \"%.2f\", 100 * $check / $cli_long}")

# The sound: the source's audio as our engine encodes it (faad's decode, its first
# frame dropped by faad as ffmpeg's priming is, cut to the 60 s the edit list states),
# against our MP3, lame's of that same audio, and ffmpeg's default MP3 (which encodes
# its own decode of the source), at every bitrate.
"$bin/faad" -q -o "$work/music-faad.wav" "$work/music.m4a"
"${ff[@]}" -i "$work/music-faad.wav" -af atrim=end_sample=2646000 -c:a pcm_s16le "$work/music.wav"
compare() { "$bin/sound_compare" "$work/music.wav" "$1"; }
sound_rows=""
for kbps in 256 128 64 32; do
  mkdir -p "$work/q$kbps"
  "$cli" -q -b "$kbps" -o "$work/q$kbps" "$work/music.m4a"
  # (lame would take a low bitrate's MP3 down to a lower rate; kept at 44.1 kHz as ours.)
  lame --quiet -b "$kbps" --resample 44.1 "$work/music.wav" "$work/q$kbps/lame.mp3"
  lame --quiet -b "$kbps" --resample 44.1 -m s --nores "$work/music.wav" "$work/q$kbps/lame-plain.mp3"
  "${ff[@]}" -i "$work/music.m4a" -c:a libmp3lame -b:a "${kbps}k" "$work/q$kbps/ffmpeg.mp3"
  for side in "brisktune-cli|$work/q$kbps/music.mp3" "lame -b $kbps|$work/q$kbps/lame.mp3" \
              "ffmpeg -b:a ${kbps}k|$work/q$kbps/ffmpeg.mp3" \
              "lame -b $kbps -m s --nores (plain stereo, no reservoir)|$work/q$kbps/lame-plain.mp3"; do
    read -r _ frames _ reference _ lag _ mean _ worst _ errors < <(compare "${side#*|}")
    sound_rows+="| ${kbps} | ${side%%|*} | ${mean} dB | ${worst} dB | ${frames} of ${reference} | ${lag} | ${errors} |"$'\n'
  done
done

# What the machine gives: two lame runs side by side against one after the other
# (2.0 would be two free cores; 1.0 means the second core brought nothing).
"$bin/faad" -d -o "$work/ref.wav" "$work/long.m4a" >/dev/null 2>&1
one_lame() { lame --quiet --cbr -b 128 "$work/ref.wav" "$work/c1.mp3"; }
two_lames() { one_lame & lame --quiet --cbr -b 128 "$work/ref.wav" "$work/c2.mp3"; wait; }
export -f one_lame two_lames; export work
timed "lame alone" bash -c one_lame; lame_one=$seconds
timed "two lames side by side" bash -c two_lames; lame_two=$seconds
machine=$(awk "BEGIN{printf \"%.2f\", 2 * $lame_one / $lame_two}")

ratio_ff=$(awk "BEGIN{printf \"%.2f\", $cli_long / $ffmpeg_long}")
ratio_pair=$(awk "BEGIN{printf \"%.2f\", $j2 / $ffpair}")
speedup=$(awk "BEGIN{printf \"%.2f\", $j1 / $j2}")
j1_cores=$(awk "BEGIN{printf \"%.2f\", $j1_cpu / $j1}")
efficiency=$(awk "BEGIN{printf \"%.0f\", 100 * ($j2_cpu / 2) / $j2}")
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
10-minute file, of ${six_runs} for the six files (every run is listed below).

Machine: $cores processors ($cpu), $ram of memory. $shared

Inputs: a 10-minute, a 40-minute and six 2-minute 44.1 kHz stereo AAC files (ffmpeg's AAC
encoder, 128 kbit/s; two tones and pink noise). Every MP3 at 128 kbit/s CBR, joint stereo
with the bit reservoir and an Info tag, brisktune's and ffmpeg's alike (ffmpeg's defaults).

| Measure | Result | Target | |
|---|---|---|---|
| brisktune-cli (default -j), one 10-minute file | ${cli_long} s | | |
| ffmpeg -c:a libmp3lame -b:a 128k | ${ffmpeg_long} s | | |
| brisktune-cli ÷ ffmpeg | ${ratio_ff} | ≤ 0.60 | $(verdict "$ratio_ff <= 0.60") |
| six files, brisktune-cli -j 2 | ${j2} s | | |
| six files, the same ffmpeg command two at a time (xargs -P 2) | ${ffpair} s | | |
| brisktune-cli -j 2 ÷ ffmpeg two at a time | ${ratio_pair} | ≤ 1.05 | $(verdict "$ratio_pair <= 1.05") |
| six files, brisktune-cli -j 1 | ${j1} s | | |
| speed-up of -j 2 over -j 1 | ${speedup} × | | |
| processors -j 1 keeps busy (processor time ÷ wall time) | ${j1_cores} | | |
| -j 2's use of two processors (half its processor time ÷ its wall time) | ${efficiency} % | | |
| a 10-minute file after a 2-minute one, -j 2 | ${tail_pair} s | | |
| the 10-minute file alone, -j 2 | ${tail_alone} s | | |
| the pair ÷ the 10-minute file alone | ${tail_ratio} | | |
| the check of the 10-minute MP3 before it takes its name | ${check} s (${check_share} % of its conversion) | | |
| peak memory, 40-minute file (${forty_time} s) | ${forty_mb} MB | < 64 MB | $(verdict "$forty_mb < 64") |
| peak memory, 10-minute file | ${long_mb} MB | (for the curve) | |
| the machine's own speed-up: two lame runs side by side against one after the other | ${machine} × | (calibration) | |

Every run: brisktune-cli 10 min ${cli_times[*]}; ffmpeg 10 min ${ff_times[*]};
-j 2 ${j2_times[*]} (processor ${j2_cpus[*]}); ffmpeg two at a time ${ffpair_times[*]};
-j 1 ${j1_times[*]} (processor ${j1_cpus[*]}); pair ${tail_times[*]}; alone ${alone_times[*]} (seconds).

The peak memory is GNU time's maximum resident set size of brisktune-cli and the
processes it waited for (its worker and the worker's faad), the largest of them.

### The sound

One minute of music-like audio (swelling and vibrating tones, a struck bell-like
partial, a chirp and pink noise; ffmpeg's AAC at 192 kbit/s). The reference is the
audio brisktune encodes: faad's decode of the source, cut to the length its edit list
states; lame encodes that same WAV, ffmpeg the source itself (its own decode). Every
MP3 decoded by libmpg123 with its gapless handling (\`sound_compare\`). SNR per 0.1 s
window against the reference (one gain for the whole file), the mean of both channels'
means, and the worst window, with the MP3 put where it lies; "frames" is the MP3's
length against the reference's, "lag" where it lies against it (0: from its first
sample; lame writes no Info tag at 32 kbit/s, whose frames cannot hold one, so its
MP3 there is not gapless).

| kbit/s | MP3 | mean SNR | worst window | frames | lag | decoder errors |
|---|---|---|---|---|---|---|
${sound_rows}
$window
RESULTS
echo "Wrote bench/RESULTS.md"
sed -n '1,/^## The window/p' "$results"
