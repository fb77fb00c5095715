#!/usr/bin/env bash
# What carrying the tags costs: brisktune-cli on one 10-minute file that holds every
# mapped tag and a 600x600 JPEG cover, with its tags and with --no-tags, the two taking
# turns; the medians count. Then the tag step alone (brisktune_tags_bench, built with
# -DBRISKTUNE_TESTS=ON) on the MP3 of that file. Appends a section to bench/RESULTS.md.
# Needs ffmpeg (a benchmark-only dependency).
#   bench/tags-benchmark.sh [BUILD_FOLDER] [RUNS]     (default: build, 7)
# Target: the tag step adds under 1 % to the conversion of a 10-minute file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-7}
bin=$build/bin
cli=$bin/brisktune-cli
command -v ffmpeg >/dev/null || { echo "tags-benchmark.sh needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
[[ -x $cli && -x $bin/brisktune_tags_bench ]] || { echo "build brisktune-cli and brisktune_tags_bench first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brisktune-tags-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -y)

# The input of bench/run-benchmarks.sh (two tones and pink noise, 44.1 kHz stereo AAC at
# 128 kbit/s), with tags and a cover picture of a usual size.
echo "Making the 10-minute input in $work ..."
"${ff[@]}" -f lavfi -i "testsrc2=size=600x600" -frames:v 1 -q:v 3 "$work/cover.jpg"
"${ff[@]}" -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=600" \
  -f lavfi -i "sine=frequency=523:sample_rate=44100:duration=600" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=600" -i "$work/cover.jpg" \
  -filter_complex "[0][1][2]amix=inputs=3,aformat=channel_layouts=stereo[a]" -map "[a]" -map 3:v \
  -c:a aac -b:a 128k -c:v copy -disposition:v attached_pic \
  -metadata title="Déjà vu — 夜の歌" -metadata artist="Ólöf Þórsdóttir" -metadata album="東京" \
  -metadata album_artist="Ensemble" -metadata composer="Dvořák" -metadata date=2021 -metadata genre="Jazz" \
  -metadata comment="Grabado en São Paulo" -metadata lyrics="$(printf 'la la la %.0s' {1..200})" \
  -metadata grouping="Gruppe" -metadata compilation=1 -metadata tmpo=128 -metadata track=3/12 \
  -metadata disc=1/2 "$work/long.m4a"
cover_kb=$(( $(stat -c %s "$work/cover.jpg") / 1024 ))

# timed <command...>: wall seconds into $seconds.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/stderr.txt" || { echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  end=$(date +%s.%N)
  seconds=$(awk "BEGIN{printf \"%.3f\", $end - $start}")
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }
fastest() { printf '%s\n' "$@" | sort -g | head -1; }

mkdir -p "$work/tags" "$work/bare"
with=(); without=()
for ((r = 0; r < runs; ++r)); do
  timed "$cli" -j 1 -o "$work/tags" "$work/long.m4a"
  with+=("$seconds"); echo "with tags: $seconds s"
  timed "$cli" -j 1 --no-tags -o "$work/bare" "$work/long.m4a"
  without+=("$seconds"); echo "--no-tags: $seconds s"
done
med_with=$(median "${with[@]}"); med_without=$(median "${without[@]}")
added=$(awk "BEGIN{printf \"%+.2f\", ($med_with / $med_without - 1) * 100}")
mp3_mb=$(awk "BEGIN{printf \"%.1f\", $(stat -c %s "$work/bare/long.mp3") / 1048576}")
tag_kb=$(( ($(stat -c %s "$work/tags/long.mp3") - $(stat -c %s "$work/bare/long.mp3")) / 1024 ))

# The step alone, on a copy of the untagged MP3 each time.
read -r step step_fastest < <("$bin/brisktune_tags_bench" "$work/long.m4a" "$work/bare/long.mp3" 21)
share=$(awk "BEGIN{printf \"%.2f\", $step / $med_without * 100}")
verdict() { awk "BEGIN{exit !($1)}" && echo met || echo "**missed**"; }

{
  echo
  echo "## Tags (bench/tags-benchmark.sh)"
  echo
  echo "Made on $(date -u +%F) on $(nproc) processors ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')). Load average $(cut -d' ' -f1 /proc/loadavg) at the end. One 10-minute file (the input above) with every mapped tag and a ${cover_kb} KB 600x600 JPEG cover; brisktune-cli -j 1 with its tags and with --no-tags, $runs alternated runs each, medians (the fastest in brackets). The tag step alone: the median of 21 runs of WriteMp3Tags on a copy of the ${mp3_mb} MB untagged MP3 (it reads the source's tags, writes the ${tag_kb} KB tag and the audio into a new file, flushes it to the disk and renames it over the MP3)."
  echo
  echo "| Measure | Result | Target | |"
  echo "|---|---|---|---|"
  echo "| brisktune-cli with tags | $med_with s ($(fastest "${with[@]}") s) | | |"
  echo "| brisktune-cli --no-tags | $med_without s ($(fastest "${without[@]}") s) | | |"
  echo "| difference of the medians | $added % | (within the machine's noise) | |"
  echo "| the tag step alone | $step s ($step_fastest s) | | |"
  echo "| the tag step ÷ the conversion without tags | $share % | < 1 % | $(verdict "$share < 1") |"
} | tee -a "$root/bench/RESULTS.md"
