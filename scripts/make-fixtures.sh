#!/usr/bin/env bash
# Makes the decoder test fixtures under tests/data/ and the bundled sample
# samples/sample.m4a with ffmpeg. The results are committed; the tests never run
# this script and do not need ffmpeg. Run it again only to change the fixtures, and
# update tests/data/README.md with what faad reports for them then.
#   scripts/make-fixtures.sh           every fixture and the sample
#   scripts/make-fixtures.sh gapless   only the sample-exact set (gapless_fixtures below)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
data=$root/tests/data
samples=$root/samples
mkdir -p "$data" "$samples"
command -v ffmpeg >/dev/null || { echo "make-fixtures.sh needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }

# Bit-exact output: no encoder or muxer version tags, no creation times.
ff=(ffmpeg -hide_banner -loglevel error -y -bitexact -fflags +bitexact)
aac=(-c:a aac -flags:a +bitexact -map_metadata -1)

# sine tone <frequency Hz> <rate Hz> <seconds>: a pure tone at half scale.
tone() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }

# The sample-exact set: sources whose every sample a test can compute or look up, to
# check that an MP3 decodes to exactly the source's audio (priming and padding gone,
# nothing lost at a joint). Their MP4s are also written bit-exact at the muxer
# (-fflags +bitexact after the inputs), so no ffmpeg version string gets into them.
# scripts/mp4-gapless-boxes.py sets the edit lists and adds the iTunSMPB atoms.
gapless_fixtures() {
  local boxes=(python3 "$root/scripts/mp4-gapless-boxes.py")
  local exact=(-fflags +bitexact)
  local aac128=("${aac[@]}" -b:a 128k)
  # AAC frames in the track (ffmpeg's encoder: 1,024 samples each, the first 1,024
  # samples of the stream are its priming).
  frames() { ffprobe -v error -select_streams a:0 -show_entries stream=nb_frames -of csv=p=0 "$1"; }
  # Two linear chirps at half scale, t = n / rate: left 0.5*sin(2*pi*(200t + 300t^2))
  # (200 Hz rising 600 Hz a second), right 0.5*sin(2*pi*(300t + 200t^2)) (300 Hz
  # rising 400 Hz a second). tests/support/sound_check.h's Chirp computes the same.
  chirp() {
    echo "aevalsrc=exprs=0.5*sin(2*PI*(200*t+300*t*t))|0.5*sin(2*PI*(300*t+200*t*t)):sample_rate=$1:duration=3"
  }

  # The chirps, 100,000 samples at 44.1 kHz and 108,000 at 48 kHz (neither a multiple
  # of 1,024 nor of 1,152), with the edit list ffmpeg writes: media time 1,024.
  "${ff[@]}" -f lavfi -i "$(chirp 44100)" -af atrim=end_sample=100000 "${aac128[@]}" "${exact[@]}" \
    "$data/chirp-44100-stereo.m4a"
  "${ff[@]}" -f lavfi -i "$(chirp 48000)" -af atrim=end_sample=108000 "${aac128[@]}" "${exact[@]}" \
    "$data/chirp-48000-stereo.m4a"

  # The 44.1 kHz chirp without an edit list, its priming, padding and length stated
  # by iTunes' iTunSMPB atom alone. The audio is the same as chirp-44100-stereo.m4a's.
  "${ff[@]}" -f lavfi -i "$(chirp 44100)" -af atrim=end_sample=100000 "${aac128[@]}" -use_editlist 0 \
    "${exact[@]}" "$data/chirp-itunsmpb.m4a"
  "${boxes[@]}" add-itunsmpb "$data/chirp-itunsmpb.m4a" --priming 1024 \
    --padding $(($(frames "$data/chirp-itunsmpb.m4a") * 1024 - 1024 - 100000)) --length 100000

  # The 44.1 kHz chirp after 1,088 samples of silence: the stream's priming is then
  # 2,112 samples (1,024 of the encoder's and the 1,088), as iTunes' encoder makes it.
  # The movie timescale is the sample rate, so that the edit's duration is exactly
  # 100,000 samples; the edit list and iTunSMPB both say so.
  "${ff[@]}" -f lavfi -i "$(chirp 44100)" -af "adelay=delays=1088S:all=1,atrim=end_sample=101088" \
    "${aac128[@]}" -movie_timescale 44100 "${exact[@]}" "$data/chirp-itunes-priming.m4a"
  "${boxes[@]}" set-edit "$data/chirp-itunes-priming.m4a" --media-time 2112 --duration 100000
  "${boxes[@]}" add-itunsmpb "$data/chirp-itunes-priming.m4a" --priming 2112 \
    --padding $(($(frames "$data/chirp-itunes-priming.m4a") * 1024 - 2112 - 100000)) --length 100000

  # A gapless pair: one 3 s 440 Hz sine at half scale on both channels, cut at sample
  # 66,666 (on neither a 1,024 nor a 1,152 boundary) into two files. 440 Hz repeats
  # only every 2,205 samples (22 periods), so samples lost or doubled at the joint
  # break the phase unless there are a multiple of 2,205 of them (a 441 Hz sine would
  # hide every multiple of 100). The check: the two cuts, end to end, are the whole.
  local sine="aevalsrc=exprs=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):sample_rate=44100:duration=3"
  local first=atrim=end_sample=66666 second="atrim=start_sample=66666,asetpts=PTS-STARTPTS"
  "${ff[@]}" -f lavfi -i "$sine" -f f64le "$data/.whole.raw"
  "${ff[@]}" -f lavfi -i "$sine" -af "$first" -f f64le "$data/.first.raw"
  "${ff[@]}" -f lavfi -i "$sine" -af "$second" -f f64le "$data/.second.raw"
  cat "$data/.first.raw" "$data/.second.raw" | cmp -s - "$data/.whole.raw" ||
    { echo "make-fixtures.sh: the gapless parts do not join into the whole sine" >&2; exit 1; }
  rm -f "$data/.whole.raw" "$data/.first.raw" "$data/.second.raw"
  "${ff[@]}" -f lavfi -i "$sine" -af "$first" "${aac128[@]}" "${exact[@]}" "$data/gapless-part1.m4a"
  "${ff[@]}" -f lavfi -i "$sine" -af "$second" "${aac128[@]}" "${exact[@]}" "$data/gapless-part2.m4a"

  # Real files made by other programs (their origin and licence are in README.md),
  # copied unchanged from ../shared/fixtures when that folder exists, and for each a
  # reference: ffmpeg's whole decode of the first audio track, mixed to mono, 16-bit
  # WAV. he-aac-video.mp4's stream says 22,050 Hz, and ffmpeg decodes it at that rate
  # (it finds no SBR data in it); its reference is resampled to 44,100 Hz, the rate
  # faad writes.
  local shared=$root/../shared/fixtures
  local real
  for real in he-aac-video.mp4 fragmented-with-video.mp4 voice-memo-64bit-box.m4a; do
    if [[ -f "$shared/$real" ]]; then install -m 644 "$shared/$real" "$data/$real"; fi
  done
  local -A refRate=([he-aac-video.mp4]=44100 [fragmented-with-video.mp4]=44100 [voice-memo-64bit-box.m4a]=48000)
  local -A refSamples=([he-aac-video.mp4]=159744 [fragmented-with-video.mp4]=45056 [voice-memo-64bit-box.m4a]=49152)
  for real in "${!refRate[@]}"; do
    local ref=$data/${real%.*}.ref.wav
    "${ff[@]}" -i "$data/$real" -map 0:a:0 -ac 1 -ar "${refRate[$real]}" -c:a pcm_s16le -map_metadata -1 \
      "${exact[@]}" "$ref"
    local got
    got=$(ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 "$ref")
    [[ $got == "${refSamples[$real]}" ]] ||
      { echo "make-fixtures.sh: $ref holds $got samples, not ${refSamples[$real]}" >&2; exit 1; }
  done

  # What the boxes say, for README.md.
  local f
  for f in chirp-44100-stereo chirp-48000-stereo chirp-itunsmpb chirp-itunes-priming gapless-part1 gapless-part2; do
    echo "$f.m4a:"
    "${boxes[@]}" show "$data/$f.m4a" | sed 's/^/  /'
  done
}

if [[ "${1:-}" == gapless ]]; then
  gapless_fixtures
  exit 0
fi

# 44.1 kHz stereo, 440 Hz, 2.5 s.
"${ff[@]}" -f lavfi -i "$(tone 440 44100 2.5)" -ac 2 "${aac[@]}" -b:a 64k \
  "$data/tone-44100-stereo.m4a"

# 48 kHz stereo, 523.25 Hz, 2.5 s.
"${ff[@]}" -f lavfi -i "$(tone 523.25 48000 2.5)" -ac 2 "${aac[@]}" -b:a 64k \
  "$data/tone-48000-stereo.m4a"

# 22.05 kHz mono, raw ADTS stream, 659.25 Hz, 2.5 s.
"${ff[@]}" -f lavfi -i "$(tone 659.25 22050 2.5)" -ac 1 "${aac[@]}" -b:a 32k \
  -f adts "$data/tone-22050-mono.aac"

# 5.1 (six channels), 48 kHz, 880 Hz on every channel, 2 s.
"${ff[@]}" -f lavfi -i "$(tone 880 48000 2)" -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" \
  "${aac[@]}" -b:a 96k "$data/tone-48000-5.1.m4a"

# .mp4 files with a tiny video track (32x32, 2 frames a second, MPEG-4 part 2) and a
# 44.1 kHz stereo 1000 Hz AAC track of 2 s. faad reads the frames of an MP4 one after
# the other from the start of the media data, so it decodes the whole track only when
# the audio lies there in one run: tone-44100-video.mp4 has the two video frames
# after all of the audio (the video starts at 2.1 s); interleaved-video.mp4 is what
# ffmpeg writes by default, audio and video interleaved, and faad stops in its first
# frames.
"${ff[@]}" -f lavfi -i "color=c=blue:size=32x32:rate=2:duration=1" -c:v mpeg4 -q:v 10 \
  -flags:v +bitexact "$data/.video.mp4"
"${ff[@]}" -f lavfi -i "$(tone 1000 44100 2)" -ac 2 "${aac[@]}" -b:a 48k "$data/.audio.m4a"
"${ff[@]}" -i "$data/.audio.m4a" -itsoffset 2.1 -i "$data/.video.mp4" -map 0:a -map 1:v \
  -c copy -map_metadata -1 "$data/tone-44100-video.mp4"
"${ff[@]}" -f lavfi -i "color=c=blue:size=32x32:rate=2:duration=2" \
  -f lavfi -i "$(tone 1000 44100 2)" -ac 2 -c:v mpeg4 -q:v 10 -flags:v +bitexact \
  "${aac[@]}" -b:a 48k "$data/interleaved-video.mp4"
rm -f "$data/.video.mp4" "$data/.audio.m4a"

# 8 KiB of pseudo-random bytes under an .m4a name: the output of a fixed-key AES-CTR
# stream over zeros, the same on every machine.
head -c 8192 /dev/zero | openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f \
  -iv 00000000000000000000000000000000 > "$data/random-bytes.m4a"

# A valid 44.1 kHz stereo .m4a cut off after its first half. ffmpeg writes the
# index (moov) at the end, so the cut leaves the sample table missing.
"${ff[@]}" -f lavfi -i "$(tone 440 44100 2.5)" -ac 2 "${aac[@]}" -b:a 64k \
  "$data/.whole.m4a"
size=$(stat -c %s "$data/.whole.m4a")
head -c $((size / 2)) "$data/.whole.m4a" > "$data/cut-off.m4a"
rm -f "$data/.whole.m4a"

# Streams damaged part-way, which faad gives up on before their end (exit status 0):
# the stereo tone with 400 bytes in the middle of its audio overwritten, and the first
# 6,000 bytes of the raw ADTS tone (its last frame cut in two).
cp "$data/tone-44100-stereo.m4a" "$data/damaged-middle.m4a"
size=$(stat -c %s "$data/damaged-middle.m4a")
head -c 400 /dev/zero | tr '\0' 'U' |
  dd of="$data/damaged-middle.m4a" bs=1 seek=$((size / 2)) conv=notrunc status=none
head -c 6000 "$data/tone-22050-mono.aac" > "$data/cut-short.aac"

# Real-world inputs: files with a video track or several tracks (faad's MP4 reader
# reads single-track files only, so brisktune copies their first AAC track), 96 kHz,
# 7.1, and files that hold no AAC audio at all.
# H.264 (32x32, 4 frames a second) with a 44.1 kHz stereo 770 Hz AAC track, 3 s.
"${ff[@]}" -f lavfi -i "color=c=red:size=32x32:rate=4:duration=3" -f lavfi -i "$(tone 770 44100 3)" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -ac 2 "${aac[@]}" -b:a 48k "$data/h264-aac.mp4"
# MPEG-4 part 2 video as the second track, the 48 kHz stereo 587.33 Hz audio first, 3 s.
"${ff[@]}" -f lavfi -i "$(tone 587.33 48000 3)" -f lavfi -i "color=c=green:size=32x32:rate=4:duration=3" \
  -map 0:a -map 1:v -ac 2 "${aac[@]}" -b:a 48k -c:v mpeg4 -q:v 10 -flags:v +bitexact \
  "$data/audio-first-mpeg4.mp4"
# Two audio tracks: 392 Hz (the one converted) and 1318.51 Hz, 44.1 kHz stereo, 3 s.
"${ff[@]}" -f lavfi -i "$(tone 392 44100 3)" -f lavfi -i "$(tone 1318.51 44100 3)" -map 0:a -map 1:a \
  -ac 2 "${aac[@]}" -b:a 48k "$data/two-audio-tracks.m4a"
# 96 kHz stereo, 1000 Hz, 2 s.
"${ff[@]}" -f lavfi -i "$(tone 1000 96000 2)" -ac 2 "${aac[@]}" -b:a 96k "$data/tone-96000-stereo.m4a"
# 7.1 (eight channels), 48 kHz, 660 Hz on every channel but the LFE, 2 s.
"${ff[@]}" -f lavfi -i "$(tone 660 48000 2)" \
  -af "pan=7.1|c0=c0|c1=c0|c2=c0|c3=0*c0|c4=c0|c5=c0|c6=c0|c7=c0" "${aac[@]}" -b:a 160k \
  "$data/tone-48000-7.1.m4a"
# 6.1 (seven channels: FL FR FC LFE BC SL SR), 48 kHz, 660 Hz on every channel but the
# LFE, 2 s. Its layout is given by a program config element inside the stream, which
# faad's MP4 reader refuses: brisktune copies the track into a raw stream for it.
"${ff[@]}" -f lavfi -i "$(tone 660 48000 2)" \
  -af "pan=6.1|c0=c0|c1=c0|c2=c0|c3=0*c0|c4=c0|c5=c0|c6=c0" "${aac[@]}" -b:a 160k \
  "$data/tone-48000-6.1.m4a"
# A 44.1 kHz stereo 440 Hz .m4a with cover art (an 8x8 PNG, kept in its tags, which
# libavformat shows as a picture stream), 1 s.
"${ff[@]}" -f lavfi -i "$(tone 440 44100 1)" -f lavfi -i "color=c=yellow:size=8x8:duration=0.1" \
  -map 0:a -map 1:v -frames:v 1 -ac 2 "${aac[@]}" -b:a 48k -c:v png -disposition:v attached_pic \
  "$data/cover-art.m4a"
# A fragmented .m4a (movie fragments, as streaming sites serve): 44.1 kHz stereo 880 Hz, 2 s.
"${ff[@]}" -f lavfi -i "$(tone 880 44100 2)" -ac 2 "${aac[@]}" -b:a 48k \
  -movflags frag_keyframe+empty_moov+default_base_moof "$data/fragmented.m4a"
# Not AAC: ALAC audio, a video without audio, and an MP3 under an .m4a name.
"${ff[@]}" -f lavfi -i "$(tone 440 44100 1)" -ac 2 -c:a alac -map_metadata -1 "$data/alac.m4a"
"${ff[@]}" -f lavfi -i "color=c=blue:size=32x32:rate=2:duration=2" -c:v mpeg4 -q:v 10 \
  -flags:v +bitexact "$data/video-only.mp4"
"${ff[@]}" -f lavfi -i "$(tone 440 44100 1)" -ac 2 -c:a libmp3lame -b:a 64k -map_metadata -1 \
  -f mp3 "$data/mp3-named.m4a"
# AMR-NB audio in a .3gp, as phones record speech: 8 kHz mono, 1 s. Debian's ffmpeg
# has no AMR encoder, so the stream is written here in AMR's storage format ("#!AMR\n",
# then 50 frames of 20 ms at 12.2 kbit/s: a header byte 0x3C and 31 bytes of speech
# bits, all zero) and ffmpeg copies its frames into the 3GP container unchanged.
{
  printf '#!AMR\n'
  for ((i = 0; i < 50; i++)); do printf '\x3c' && head -c 31 /dev/zero; done
} > "$data/.speech.amr"
"${ff[@]}" -i "$data/.speech.amr" -c:a copy -map_metadata -1 -fflags +bitexact "$data/amr-nb.3gp"
rm -f "$data/.speech.amr"
# Damaged: the H.264 + AAC file cut at 60 % (its index, at the end, is lost), and a
# 4 s 44.1 kHz stereo 440 Hz .m4a with its index in front cut in half (the index
# promises 4 s; the data holds about 2).
head -c $(($(stat -c %s "$data/h264-aac.mp4") * 6 / 10)) "$data/h264-aac.mp4" > "$data/truncated-multitrack.mp4"
"${ff[@]}" -f lavfi -i "$(tone 440 44100 4)" -ac 2 "${aac[@]}" -b:a 64k -movflags +faststart \
  "$data/.faststart.m4a"
head -c $(($(stat -c %s "$data/.faststart.m4a") / 2)) "$data/.faststart.m4a" > "$data/faststart-half.m4a"
rm -f "$data/.faststart.m4a"

# Tag fixtures: 1.5 s of a 440 Hz stereo tone each, with tags as ffmpeg writes them.
# The pictures are committed beside them (cover.jpg, cover.png), so the tests can
# compare the bytes that reach the MP3; the BMP exists only to be refused.
tagtone=(-f lavfi -i "$(tone 440 44100 1.5)")
"${ff[@]}" -f lavfi -i "color=c=0x3060c0:size=16x16" -frames:v 1 -flags:v +bitexact -q:v 5 "$data/cover.jpg"
"${ff[@]}" -f lavfi -i "color=c=0xc06030:size=16x16" -frames:v 1 "$data/cover.png"
"${ff[@]}" -f lavfi -i "color=c=green:size=8x8" -frames:v 1 "$data/.cover.bmp"
# Every mapped tag, in text with accents and CJK letters (album artist, genre,
# grouping, copyright, sort title, sort album and sort album artist stay within
# Latin-1), track 3/12, disc 1/2 and the JPEG cover. ffmpeg writes what it can; the
# sort fields and iTunes' custom fields (----:com.apple.iTunes:NAME) are added by
# mp4-tag-items.py, and iTunSMPB (which describes the AAC encoding and is not carried)
# by mp4-gapless-boxes.py, with the priming, padding and length the track has.
"${ff[@]}" "${tagtone[@]}" -i "$data/cover.jpg" -map 0:a -map 1:v -ac 2 "${aac[@]}" -b:a 48k \
  -c:v copy -disposition:v attached_pic -fflags +bitexact \
  -metadata title="Déjà vu — 夜の歌" -metadata artist="Ólöf Þórsdóttir & 山田太郎" \
  -metadata album="Çà et là: 東京" -metadata album_artist="Ensemble Ñandú" \
  -metadata composer="Antonín Dvořák" -metadata date=2021 -metadata genre="Música electrónica" \
  -metadata comment="Grabado en São Paulo — テスト" -metadata lyrics=$'Première ligne\n二行目' \
  -metadata grouping="Größe Gruppe" -metadata compilation=1 -metadata tmpo=128 \
  -metadata track=3/12 -metadata disc=1/2 -metadata encoding_tool="make-fixtures.sh" \
  -metadata copyright="© 2021 Ensemble Ñandú" "$data/tags-full.m4a"
python3 "$root/scripts/mp4-tag-items.py" "$data/tags-full.m4a" \
  --text sonm "Deja vu" --text soar "Þórsdóttir, Ólöf & Yamada Tarō" --text soal "Ca et la: Tokyo" \
  --text soaa "Nandu, Ensemble" --text soco "Dvořák, Antonín" \
  --custom "MusicBrainz Track Id" "3f2d7c1e-8b4a-4e5f-9a61-0c2b7d9e4f18" \
  --custom "MusicBrainz Album Id" "a7e9b3c5-1d2f-4a6b-8c0e-5f4d3b2a1c9e" \
  --custom "MusicBrainz Artist Id" "0d6f1b2c-3e4a-4b5c-9d8e-7f6a5b4c3d2e" \
  --custom ARTISTS "Ólöf Þórsdóttir" --custom ARTISTS "山田太郎" \
  --custom iTunNORM " 0000021C 00000210 00001A2B 00001B3C 00004E20 00004E20 00007FFF 00007FFF 00002710 00002710"
fullFrames=$(ffprobe -v error -select_streams a:0 -show_entries stream=nb_frames -of csv=p=0 "$data/tags-full.m4a")
python3 "$root/scripts/mp4-gapless-boxes.py" add-itunsmpb "$data/tags-full.m4a" --priming 1024 \
  --padding $((fullFrames * 1024 - 1024 - 66150)) --length 66150
# Three pictures: the PNG, the BMP (neither JPEG nor PNG) and the JPEG, in that order.
"${ff[@]}" "${tagtone[@]}" -i "$data/cover.png" -i "$data/.cover.bmp" -i "$data/cover.jpg" \
  -map 0:a -map 1:v -map 2:v -map 3:v -ac 2 "${aac[@]}" -b:a 48k -c:v copy \
  -disposition:v attached_pic -fflags +bitexact -metadata title="Pictures" \
  -metadata encoding_tool="make-fixtures.sh" "$data/tags-pictures.m4a"
# No tags at all.
"${ff[@]}" "${tagtone[@]}" -ac 2 "${aac[@]}" -b:a 48k -fflags +bitexact "$data/tags-none.m4a"

# A tiny audiobook: 5 s (220,500 samples) of the 44.1 kHz chirps (as chirp-*.m4a's,
# longer), the book's tags and the JPEG cover, and three chapters in a chapter track
# (-map_chapters from an FFMETADATA file): 0-1.5 s "Opening", 1.5-3.2 s "Part 2/3: The
# Middle" (a '/' and a ':' for the file names), 3.2-5 s "Ending". Its twin without
# chapters is the same book in 1.5 s of tone.
printf '%s\n' ';FFMETADATA1' 'title=Tiny Book' 'artist=Reader' 'album=Tiny Book' 'genre=Audiobook' \
  '[CHAPTER]' 'TIMEBASE=1/1000' 'START=0' 'END=1500' 'title=Opening' \
  '[CHAPTER]' 'TIMEBASE=1/1000' 'START=1500' 'END=3200' 'title=Part 2/3: The Middle' \
  '[CHAPTER]' 'TIMEBASE=1/1000' 'START=3200' 'END=5000' 'title=Ending' > "$data/.book.txt"
"${ff[@]}" -f lavfi \
  -i "aevalsrc=exprs=0.5*sin(2*PI*(200*t+300*t*t))|0.5*sin(2*PI*(300*t+200*t*t)):sample_rate=44100:duration=5" \
  -i "$data/cover.jpg" -i "$data/.book.txt" -map 0:a -map 1:v -af atrim=end_sample=220500 \
  -c:a aac -flags:a +bitexact -b:a 64k -c:v copy -disposition:v attached_pic \
  -map_metadata 2 -map_chapters 2 -fflags +bitexact "$data/book-chapters.m4b"
"${ff[@]}" "${tagtone[@]}" -i "$data/.book.txt" -ac 2 -c:a aac -flags:a +bitexact -b:a 48k \
  -map_metadata 1 -map_chapters -1 -fflags +bitexact "$data/book-no-chapters.m4b"
rm -f "$data/.book.txt"
# The same book with Nero's chapter list (chpl: starts and titles, no ends) as its only
# chapters, as some audiobook tools write it: the chapter track is no longer referenced,
# and the last title is "Finalé" in Latin-1 instead of "Ending", as older tools wrote it.
cp "$data/book-chapters.m4b" "$data/book-nero-chapters.m4b"
python3 "$root/scripts/mp4-nero-chapters-only.py" "$data/book-nero-chapters.m4b" --latin1 "Ending=Finalé"
# A raw ADTS stream with an ID3v2.4 tag in front (and the JPEG in it): ffmpeg writes
# that tag in front of an MP3, from which it is cut (its size is bytes 6 to 9,
# 7 bits each) and put in front of the AAC stream.
"${ff[@]}" "${tagtone[@]}" -i "$data/cover.jpg" -map 0:a -map 1:v -c:a libmp3lame -c:v copy \
  -disposition:v attached_pic -id3v2_version 4 -fflags +bitexact \
  -metadata title="Über den Wolken — 雲" -metadata artist="Zoë" -metadata album="Ålbum" \
  -metadata album_artist="Äbba" -metadata composer="Dvořák" -metadata date=1999 \
  -metadata genre="Jazz" -metadata TIT1="Grüppe" -metadata TBPM=96 -metadata track=7/9 \
  -metadata disc=2/3 "$data/.id3.mp3"
read -r s0 s1 s2 s3 < <(od -An -tu1 -j6 -N4 "$data/.id3.mp3")
head -c $((10 + (s0 << 21) + (s1 << 14) + (s2 << 7) + s3)) "$data/.id3.mp3" > "$data/tags-id3.aac"
"${ff[@]}" "${tagtone[@]}" -ac 2 "${aac[@]}" -b:a 48k -f adts "$data/.tone.aac"
cat "$data/.tone.aac" >> "$data/tags-id3.aac"
rm -f "$data/.cover.bmp" "$data/.id3.mp3" "$data/.tone.aac"

# The bundled sample: about 10 s of 44.1 kHz stereo, a gentle arpeggio
# (twelve notes of 0.85 s each with soft onsets and decays), index at the front.
notes=(261.63 329.63 392.00 523.25 392.00 329.63 261.63 329.63 392.00 523.25 659.25 523.25)
inputs=()
for f in "${notes[@]}"; do
  inputs+=(-f lavfi -i "sine=frequency=$f:sample_rate=44100:duration=0.85")
done
n=${#notes[@]}
filter=""
for ((i = 0; i < n; i++)); do
  filter+="[$i:a]volume=0.5,afade=t=in:d=0.05,afade=t=out:st=0.5:d=0.35[n$i];"
done
for ((i = 0; i < n; i++)); do filter+="[n$i]"; done
filter+="concat=n=$n:v=0:a=1,aecho=0.8:0.5:120:0.3[out]"
"${ff[@]}" "${inputs[@]}" -filter_complex "$filter" -map "[out]" -ac 2 "${aac[@]}" -b:a 96k \
  -movflags +faststart "$samples/sample.m4a"

gapless_fixtures

ls -l "$data" "$samples"
