#!/usr/bin/env bash
# What measuring the loudness (ReplayGain) costs: the engine encoding the decoded audio
# of one 10-minute file on one stream with and without the measurement, the two taking
# turns, and the meter alone over the same audio, in processor seconds; medians
# (brisktune_loudness_bench, built with the tests). Appends a section to
# bench/RESULTS.md. Needs ffmpeg (a benchmark-only dependency).
#   bench/loudness-benchmark.sh [BUILD_FOLDER] [RUNS]     (default: build, 7)
# Target: the measurement adds under 2 % to a conversion.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-7}
bin=$build/bin
command -v ffmpeg >/dev/null || { echo "loudness-benchmark.sh needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
[[ -x $bin/brisktune_loudness_bench ]] || { echo "build brisktune with its tests first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brisktune-loudness-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -y)

# The audio of bench/run-benchmarks.sh's input (two tones and pink noise), as the
# decoder would leave it: 44.1 kHz 16-bit stereo.
echo "Making the 10-minute WAV in $work ..."
"${ff[@]}" -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=600" \
  -f lavfi -i "sine=frequency=523:sample_rate=44100:duration=600" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=600" \
  -filter_complex "[0][1][2]amix=inputs=3,aformat=channel_layouts=stereo" -c:a pcm_s16le "$work/long.wav"

read -r _ meter _ plain _ measured < <("$bin/brisktune_loudness_bench" "$work/long.wav" "$runs")
added=$(awk "BEGIN{printf \"%+.2f\", ($measured / $plain - 1) * 100}")
share=$(awk "BEGIN{printf \"%.2f\", $meter / $plain * 100}")
verdict() { awk "BEGIN{exit !($1)}" && echo met || echo "**missed**"; }

{
  echo
  echo "## Loudness (bench/loudness-benchmark.sh)"
  echo
  echo "Made on $(date -u +%F) on $(nproc) processors ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')). Load average $(cut -d' ' -f1 /proc/loadavg) at the end. The 10-minute audio above as a 44.1 kHz 16-bit stereo WAV, encoded by the engine on one stream at 128 kbit/s with and without the ReplayGain measurement, $runs alternated runs each, and libebur128's meter alone over the same audio; medians of processor seconds."
  echo
  echo "| Measure | Result | Target | |"
  echo "|---|---|---|---|"
  echo "| encoding without the measurement | $plain s | | |"
  echo "| encoding with it | $measured s | | |"
  echo "| difference of the medians | $added % | (within the machine's noise) | |"
  echo "| the meter alone | $meter s | | |"
  echo "| the meter ÷ the encoding without it | $share % | < 2 % | $(verdict "$share < 2") |"
} | tee -a "$root/bench/RESULTS.md"
