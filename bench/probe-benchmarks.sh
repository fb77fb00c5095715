#!/usr/bin/env bash
# What probing a source and copying its AAC track add to a conversion, printed as a
# Markdown section for bench/RESULTS.md. Needs ffmpeg and GNU time.
#   bench/probe-benchmarks.sh [BUILD_FOLDER]      (default: build)
# Target: the probe, and for a 10-minute video file the copy too, take at most 3 % of
# the time of converting that file with brisktune-cli -j 1.
# The conversion and the probe + copy alone take turns, seven runs each; the medians count.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin=$build/bin
for tool in ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "probe-benchmarks.sh needs $tool" >&2; exit 1; }
done
[[ -x $bin/brisktune-cli && -x $bin/probe_copy_bench ]] ||
  { echo "build brisktune-cli and probe_copy_bench first (in $bin)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brisktune-probe-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -y)
echo "Making inputs in $work ..." >&2
# A 10-minute video file: 320x240 MPEG-4 video at 25 frames a second (about 1 Mbit/s)
# and music-like 44.1 kHz stereo AAC at 128 kbit/s; and the same audio alone in an .m4a.
"${ff[@]}" -f lavfi -i "testsrc2=size=320x240:rate=25:duration=600" \
  -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=600" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=600" \
  -filter_complex "[1][2]amix=inputs=2,aformat=channel_layouts=stereo[a]" -map 0:v -map "[a]" \
  -c:v mpeg4 -b:v 1M -c:a aac -b:a 128k "$work/video.mp4"
"${ff[@]}" -i "$work/video.mp4" -map 0:a -c copy "$work/audio.m4a"

timed() {  # <command...>: wall seconds into $seconds
  /usr/bin/time -f "%e" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
    { echo "$* failed:" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  seconds=$(cat "$work/time.txt")
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }

mkdir -p "$work/out"
convert_video=(); probe_video=(); convert_audio=(); probe_audio=()
for ((r = 0; r < 7; ++r)); do
  timed "$bin/brisktune-cli" -j 1 -q -o "$work/out" "$work/video.mp4"; convert_video+=("$seconds")
  timed "$bin/probe_copy_bench" "$work/video.mp4" "$work/copy.m4a"; probe_video+=("$seconds")
  timed "$bin/brisktune-cli" -j 1 -q -o "$work/out" "$work/audio.m4a"; convert_audio+=("$seconds")
  timed "$bin/probe_copy_bench" "$work/audio.m4a" "$work/copy.m4a"; probe_audio+=("$seconds")
  echo "run $((r + 1)): video ${convert_video[r]} s (probe + copy ${probe_video[r]} s), audio ${convert_audio[r]} s (probe ${probe_audio[r]} s)" >&2
done
cv=$(median "${convert_video[@]}"); pv=$(median "${probe_video[@]}")
ca=$(median "${convert_audio[@]}"); pa=$(median "${probe_audio[@]}")
share() { awk "BEGIN{printf \"%.2f\", 100 * $1 / $2}"; }
verdict() { awk "BEGIN{exit !($1 <= 3)}" && echo met || echo "NOT met"; }
sv=$(share "$pv" "$cv"); sa=$(share "$pa" "$ca")
cat <<EOF
## Probe and copy (bench/probe-benchmarks.sh)

Made on $(date +%F), on $(nproc) processors ($(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)). Load average $(cut -d' ' -f1 /proc/loadavg) at the end. Medians of 7 alternated runs each.
Inputs: a 10-minute video file ($(($(stat -c %s "$work/video.mp4") / 1048576)) MB: 320x240 MPEG-4 video, 44.1 kHz stereo AAC at 128 kbit/s), and its audio track alone in an .m4a.

| Measure | Result | Target | |
|---|---|---|---|
| brisktune-cli, the 10-minute video file (probe, copy, decode, encode) | ${cv} s | | |
| probe + copy of its AAC track alone | ${pv} s | | |
| probe + copy ÷ conversion | ${sv} % | ≤ 3 % | $(verdict "$sv") |
| brisktune-cli, the audio-only .m4a (probe, no copy) | ${ca} s | | |
| probe alone | ${pa} s | | |
| probe ÷ conversion | ${sa} % | ≤ 3 % | $(verdict "$sa") |
EOF
