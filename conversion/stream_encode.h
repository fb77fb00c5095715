// brisktune-cli's encoder: the decoded WAV read in ranges and encoded through
// lame_enc.so's stream entry points, so memory does not grow with the length of the
// audio (a WAV past 4 GiB included), and cut into segments that encode at once on
// several streams and are joined frame for frame into one MP3.
//
// The window keeps its one-stream RAM2MP3; ConvertEntry uses this in its place when
// the request asks for it, started before the decoder so that encoding overlaps
// decoding. Everything belongs to the StreamEncode record: each segment's encoder
// stream, buffers and scratch file live in the segment's own record, and the threads
// end before the record is freed.
//
// How segments join exactly: the encoder runs at a constant bitrate without the bit
// reservoir, so every Layer III frame is self-contained. Every segment starts on the
// whole file's 1,152-sample frame grid, so output frame m of a stream started at grid
// frame s is frame s + m of a one-stream encoding (the encoder delay is the same for
// all). The grid is the MP3's, at 44.1 kHz: a source at another rate is resampled by
// each segment from a state computed from the two rates, the state a one-stream
// resampling has at the segment's first sample, so that sample n of every stream is
// sample n of the whole. A segment's stream starts kPrerollFrames early and runs kPostrollFrames past
// its end, so the filter bank and the psychoacoustic model have settled; its output is
// cut into frames by their headers and only its own frames are kept.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "audio/mp3_encoder.h"
#include "audio/sample_convert.h"
#include "tonekit/records.h"

struct TonekitBinding;

// Frames encoded before a segment's first kept frame, and after its last.
constexpr uint32_t kPrerollFrames = 8;
constexpr uint32_t kPostrollFrames = 4;
// The length of a segment in frames of 1,152 samples (about 20 s at 44.1 kHz).
constexpr uint64_t kSegmentFrames = 768;

// Where the samples of a decoded WAV lie.
struct DecodedWav {
    WAVEFORMATEX format = {};  // PCM; 8 or 16 bits with 1 or 2 channels, or 16 bits with 3 to 18
    uint32_t channelMask = 0;  // speaker positions of an extensible header; 0 none
    uint64_t dataOffset = 0;   // bytes from the file's start
    uint64_t dataBytes = 0;    // whole frames only
};

// Reads the RIFF header of `path`. The 32-bit data size of a WAV cannot describe more
// than 4 GiB, and a decoder writing more wraps it: when the file holds more than 4 GiB
// after the data chunk's start, everything to the end of the file is taken as data.
// False when the file is missing, is no RIFF WAVE, or has no PCM format the encoder
// takes (8 or 16 bits with 1 or 2 channels, 16 bits with 3 to 18 channels, which are
// mixed down to stereo piece by piece) or no data chunk.
bool ReadDecodedWav(const std::string& path, DecodedWav& wav);

// Where the samples of a stream lie in the source, for a source at another rate than
// the MP3's 44.1 kHz. The resampler puts source frame j at output position
// (j + 1) x 44100 / rate, output frame n interpolated between the two source frames
// around it.
//
// The source frames the first `outputFrames` output frames are made from (all of
// them, UINT64_MAX, for UINT64_MAX): output frame n exists once n x rate / 44100
// source frames and one more are there.
uint64_t SourceFramesThrough(const WAVEFORMATEX& format, uint64_t outputFrames);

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
    std::string wavPath;                      // the WAV the decoder writes
    std::string outputPath;                   // the MP3: written as a part file beside it, renamed when complete
    std::string encoderFolder;                // where lame_enc.so lies, ending in '/'
    std::string scratchPrefix;                // segment scratch files are this + ".seg<n>" (private temp folder)
    uint32_t bitrate = 128;                   // kbit/s
    int streams = 1;                          // encoder streams at once at most; 1 = one stream, never cut
    // How many of them may run now (1 to `streams`), when another process changes that
    // while the file encodes; null: `streams`. Read whenever a segment is claimed.
    const std::atomic<int>* streamsNow = nullptr;
    // Called from the thread of FinishStreamEncode about ten times a second with the
    // percentage of the samples taken; answering 0 stops the encoding (nothing is
    // written). May be null.
    Ram2Mp3Progress progress = nullptr;
};

struct StreamEncodeResult {
    bool converted = false;
    bool stopped = false;  // the progress function asked for a stop
    std::string reason;    // when neither: what went wrong, for the user
    int segments = 0;      // the number of segments the file was encoded in
};

// One encoding that follows a decoder while it writes its WAV: owned by the caller
// from StartStreamEncode until FinishStreamEncode or AbandonStreamEncode.
struct StreamEncode;

// Creates the part file ".<name>.<pid>.<n>.part" beside the output and starts the
// encoder threads, which wait for the WAV's header and then encode what the decoder
// has written, segment by segment, while it goes on. With more than one stream allowed
// the audio is cut into segments of kSegmentFrames frames that as many threads encode
// at once; with one allowed it is one open segment, which is split where its reading
// has not reached yet when more are allowed later (request.streamsNow). Any layout:
// more than two channels are mixed down to stereo, and other rates and widths go
// through ResampleAudioBuffer (request.binding), one call at a time. Null, with the
// reason in *error, when the part file cannot be made or the encoder module cannot be
// loaded.
StreamEncode* StartStreamEncode(const StreamEncodeRequest& request, std::string* error);

// After the decoder has ended with the WAV whose final layout is `wav`
// (ReadDecodedWav): encodes the rest, joins the segments in order and renames the
// part file over the output. On a failure or a stop the part file and the scratch
// files are removed and a file at the output is left as it was. Frees `encode`.
StreamEncodeResult FinishStreamEncode(StreamEncode* encode, const DecodedWav& wav);

// The percentage (0 to 99) of a source `expectedSeconds` long that the segments have
// read so far, the share FinishStreamEncode reports once the length is known; 0
// before the WAV's header is. For the time the decoder still runs. May be called from
// any thread while the encoding runs.
int32_t StreamEncodePercent(StreamEncode* encode, double expectedSeconds);

// Ends the encoding without an MP3 (the decoded audio is unusable): the threads stop,
// the part and scratch files are removed. Frees `encode`; null is ignored.
void AbandonStreamEncode(StreamEncode* encode);

// StartStreamEncode and FinishStreamEncode over a WAV that is complete already.
StreamEncodeResult EncodeDecodedWav(const StreamEncodeRequest& request);
