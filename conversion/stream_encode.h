// The engine's encoder: the decoded WAV read in ranges while the decoder writes it,
// trimmed to the source's audio, and encoded in segments that run at once on several
// encoder streams and are joined into one MP3 with an Info tag. Memory does not grow
// with the length of the audio (a WAV past 4 GiB included).
//
// The segments lie on a fixed grid of the file: segment k keeps MP3 frames
// [k x kSegmentFrames, (k + 1) x kSegmentFrames) of the 44.1 kHz output, its stream
// starting kPrerollFrames early (so the filter bank and the psychoacoustic model have
// settled) and running kPostrollFrames past its end. Output frame m of a stream
// started at grid frame s is frame s + m of the file, since every stream has the same
// encoder delay. A source at another rate is resampled by each segment from the state
// a one-stream resampling has at the segment's first sample (StartOfStream).
// Neighbouring segments are joined at the first frame of their overlap where the bit
// reservoir allows it (mp3_splice.h); when none fits, the earlier segment is encoded
// again with a longer overlap. The MP3's bytes therefore depend only on the input and
// the settings, never on how many streams ran or in which order they finished; a file
// given one stream is encoded segment after segment on the same grid.
//
// Everything belongs to the StreamEncode record: each segment's encoder stream and
// output live in the segment's own record, and the threads end before the record is
// freed.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "audio/mp3_encoder.h"
#include "audio/sample_convert.h"
#include "conversion/aac_timing.h"
#include "conversion/decoded_wav.h"
#include "conversion/loudness.h"
#include "tonekit/records.h"

struct TonekitBinding;
struct EncoderModule;

// Frames encoded before a segment's first kept frame, and past its nominal end.
constexpr uint32_t kPrerollFrames = 8;
constexpr uint32_t kPostrollFrames = 12;
// The length of a segment in frames of 1,152 samples (about 20 s at 44.1 kHz).
constexpr uint64_t kSegmentFrames = 768;
// The frames after a segment's nominal end where its joint with the next is looked for.
constexpr uint32_t kJointFrames = 6;

// Where a source at another rate than 44.1 kHz lies in the output. The resampler puts
// source frame j at output position (j + 1) x 44100 / rate, output frame n
// interpolated between the two source frames around it.
//
// The source frames the first `outputFrames` output frames are made from (all of
// them, UINT64_MAX, for UINT64_MAX): output frame n exists once n x rate / 44100
// source frames and one more are there.
uint64_t SourceFramesThrough(const WAVEFORMATEX& format, uint64_t outputFrames);

// The output frames `sourceFrames` source frames give (at 44.1 kHz: as many).
uint64_t OutputFramesOf(const WAVEFORMATEX& format, uint64_t sourceFrames);

// The source frame a stream whose first output frame is `first` starts reading at,
// and in `bend` the resampler state that makes its outputs those of a one-stream
// resampling from frame `first` on: the positions are measured from `first`, and the
// two frames read before the first output carry the interpolation (the zeros `bend`
// starts with are never used then). At `first` 0 that is the fresh state a one-stream
// resampling starts with; at 44.1 kHz, `first` itself with a state the resampler
// leaves alone.
uint64_t StartOfStream(const WAVEFORMATEX& format, uint64_t first, PitchBendState& bend);

struct StreamEncodeRequest {
    const TonekitBinding* binding = nullptr;  // ResampleAudioBuffer, for WAVs not at 44.1 kHz 16-bit
    const EncoderModule* encoder = nullptr;   // lame_enc.so, bound by the caller for the whole encoding
    std::string wavPath;                      // the WAV the decoder writes
    std::string mp3Path;                      // the (empty) file the MP3 is written into: the caller's
    // Who mp3Path must still be when the MP3 is first written (device and inode; 0 and
    // 0: anyone): a file removed or put in its place meanwhile is not written into.
    uint64_t mp3Device = 0;
    uint64_t mp3Inode = 0;
    std::string outputName;     // the MP3's final path, for messages
    std::vector<uint8_t> head;  // bytes written before the MP3's frames (its ID3v2 tag)
    AacTiming timing;           // where the source's audio lies in the WAV (aac_timing.h)
    uint32_t bitrate = 128;     // kbit/s
    int streams = 1;            // encoder streams at once at most
    // How many of them may run now (1 to `streams`), when another process changes that
    // while the file encodes; null: `streams`. Read whenever a segment is claimed.
    const std::atomic<int>* streamsNow = nullptr;
    // A stop keeps what was encoded so far as a shorter, complete MP3 (flushed and
    // tagged); otherwise a stop leaves nothing.
    bool keepStopped = false;
    // Measure the loudness of the audio as it is encoded (conversion/loudness.h): the
    // result's `loudness`, the Info tag's ReplayGain fields, and the values written
    // into the head where `headGainAt`/`headPeakAt` (offsets into `head`, 0: none)
    // point at the text of its REPLAYGAIN_TRACK_GAIN ("+00.00 dB", 9 bytes) and
    // REPLAYGAIN_TRACK_PEAK ("0.000000", 8 bytes) values.
    bool measureLoudness = false;
    // With measureLoudness: keep the gating blocks in the result's loudness, for an
    // album measured over several files (AlbumLoudness).
    bool keepLoudnessBlocks = false;
    // The stretch of the source's audio to encode, in seconds of its timeline (an
    // audiobook's chapter); `rangeEnd` below 0: to the audio's end.
    double rangeStart = 0;
    double rangeEnd = -1;
    // What the progress function is given runs from progressFrom to progressTo (one
    // part of a book among several).
    int32_t progressFrom = 0;
    int32_t progressTo = 100;
    size_t headGainAt = 0;
    size_t headPeakAt = 0;
    // How many frames from a segment's nominal end a joint is looked for in before the
    // segment is encoded again with a longer overlap (at most kPostrollFrames - 6: the
    // last frames of a stream are shaped by its flush). The frames change with it, so
    // every encoding of a file must use the same; the default finds a joint nearly
    // always at once.
    uint32_t jointFrames = kJointFrames;
    // Called from the thread of FinishStreamEncode about fifty times a second with the
    // percentage of the audio taken; answering 0 stops the encoding. May be null.
    Ram2Mp3Progress progress = nullptr;
};

struct StreamEncodeResult {
    bool converted = false;        // mp3Path holds the whole MP3
    bool stopped = false;          // the progress function asked for a stop
    bool kept = false;             // stopped, and mp3Path holds the MP3 up to the stop
    std::string reason;            // when neither converted nor stopped: what went wrong, for the user
    int segments = 0;              // the segments the file was encoded in
    uint64_t samples = 0;          // 44.1 kHz frames the MP3 holds, as its tag says
    uint64_t expectedSamples = 0;  // for a converted file: what the source's length gives
    Loudness loudness;             // with measureLoudness, of the MP3's audio
};

// One encoding that follows a decoder while it writes its WAV: owned by the caller
// from StartStreamEncode until FinishStreamEncode or AbandonStreamEncode.
struct StreamEncode;

// Starts the encoder threads, which wait for the WAV's header
// and then encode what the decoder has written, segment by segment, while it goes on:
// as many at once as the streams allowed. More than two channels are mixed down to
// stereo, and other rates and widths go through ResampleAudioBuffer (request.binding),
// one call at a time; request.mp3Path is written from the first frames joined on.
// Null, with the reason in *error, when the encoder module is not loaded.
StreamEncode* StartStreamEncode(const StreamEncodeRequest& request, std::string* error);

// After the decoder has ended with the WAV whose final layout is `wav`
// (ReadDecodedWav): encodes the rest, joins the segments in order and completes the
// MP3 in request.mp3Path with its Info tag. `stopped`: the decoder was stopped, `wav`
// is what it wrote by then, and the encoding ends at once (as a stop the progress
// function asks for). On a failure, or a stop without keepStopped, the file is left
// incomplete for the caller to remove. Frees `encode`.
StreamEncodeResult FinishStreamEncode(StreamEncode* encode, const WavLayout& wav, bool stopped = false);

// The percentage (0 to 99) of a source `expectedSeconds` long that the segments have
// read so far; 0 before the WAV's header is known. For the time the decoder still
// runs. May be called from any thread while the encoding runs.
int32_t StreamEncodePercent(StreamEncode* encode, double expectedSeconds);

// Ends the encoding without an MP3 (the decoded audio is unusable): the threads stop.
// Frees `encode`; null is ignored.
void AbandonStreamEncode(StreamEncode* encode);

// Reads the RIFF header of the decoder's WAV at `path`. The 32-bit data size of a WAV
// cannot describe more than 4 GiB, and a decoder writing more wraps it: when the file
// holds more than 4 GiB after the data chunk's start, everything to the end of the
// file is taken as data; while the decoder writes (`growing`) a size of 0 means the
// same. False when the file is missing, is no RIFF WAVE, or has no PCM layout the
// encoder takes (8 or 16 bits with 1 or 2 channels, 16 bits with 3 to 18 channels,
// which are mixed down to stereo) or no data chunk.
bool ReadDecodedWav(const std::string& path, WavLayout& wav, bool growing = false);

// StartStreamEncode and FinishStreamEncode over a WAV that is complete already.
StreamEncodeResult EncodeDecodedWav(const StreamEncodeRequest& request);
