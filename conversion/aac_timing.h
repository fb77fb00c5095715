// Where the source's audio lies in what faad writes.
//
// An AAC encoder starts with priming (1,024 samples for ffmpeg's encoder, 2,112 for
// iTunes') and pads the last frame; the container states what to present: an MP4's
// edit list (the media time the audio starts at and how long it lasts), else the
// iTunSMPB comment that iTunes writes (priming, padding, length), else the whole
// track. A raw ADTS stream states nothing, and its audio is what faad writes, as with
// every other decoder.
//
// faad itself drops the first frame's output of every stream (1,024 samples) and reads
// neither the edit list nor iTunSMPB; with SBR (HE-AAC) its output also runs 962
// samples ahead of a decoder that keeps the SBR delay, and its last 962 samples come
// out only when one more frame follows (the copy handed to faad gets one, see
// media_probe.h). TrimFor turns the container's statement into frames of faad's WAV.
//
// Plain functions over caller-owned records; ReadMp4Timing reads the file with stdio.
#pragma once

#include <stdint.h>

#include <string>

// What the container states about the samples of its AAC track, in its own units.
struct AacTiming {
    bool raw = false;           // a raw ADTS stream: nothing stated, faad's output is the audio
    uint32_t timescale = 0;     // units per second of start, length and mediaLength
    int64_t mediaLength = 0;    // the track's length, priming and padding included; 0 unknown
    int64_t start = 0;          // where the audio begins (the priming)
    int64_t length = -1;        // how long the audio is; -1 to the track's end
    std::string statedBy;       // "an edit list", "iTunSMPB", "" (the whole track)
    int32_t containerRate = 0;  // the track's rate as the container gives it (the core rate of implicit SBR)
    bool sbr = false;           // the track's configuration signals SBR itself
};

// The timing of track `trackId` (the tkhd track ID) of the MP4 file at `path`: the
// media timescale and length (mdhd), and the first run of its edit list, the movie
// timescale's durations brought to the media's. Sets timescale, mediaLength, and start
// and length with statedBy "an edit list" when the track has an edit list that
// presents its media (empty edits before it are skipped). False when the file cannot
// be read or has no such track.
bool ReadMp4Timing(const std::string& path, int trackId, AacTiming& timing);

// Takes the priming, padding and length from the text of an iTunSMPB comment
// (" 00000000 00000840 000001CA 00000000003F1E76 ..."). False when it is not one.
bool ParseITunSmpb(const std::string& text, int64_t* priming, int64_t* padding, int64_t* length);

// The source's audio as frames of faad's WAV at `wavRate`.
constexpr uint64_t kAllFrames = UINT64_MAX;
struct SourceTrim {
    int64_t offset = 0;            // the WAV frame the audio begins at; below 0: that many frames of silence first
    uint64_t frames = kAllFrames;  // the audio's length; kAllFrames: to the end of what faad writes
};

// Frames faad's output runs behind the track's first sample: its dropped first frame,
// less the SBR delay it does not keep.
int64_t FaadLead(const AacTiming& timing, uint32_t wavRate);

// Where the audio the container states lies in faad's WAV at `wavRate` (twice the
// container's rate for implicit SBR).
SourceTrim TrimFor(const AacTiming& timing, uint32_t wavRate);

// How long the audio the container states is, in seconds; `whole` (the track's own
// length) when it states none.
double StatedSeconds(const AacTiming& timing, double whole);

// The part of `trim` (at `wavRate`) from `start` to `end` seconds of the audio's own
// timeline (the end of the audio at most; an `end` below 0: to the audio's end).
SourceTrim PartOfTrim(const SourceTrim& trim, uint32_t wavRate, double start, double end);
