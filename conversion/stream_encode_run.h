// The inside of the streaming encoder (conversion/stream_encode.h), shared by its three
// files and nothing else: stream_encode.cpp (an encoding's life: its threads, what the
// decoder has written, the end), segment_encode.cpp (one segment's encoder stream) and
// segment_join.cpp (the segments joined into the MP3, and its tag).
#pragma once

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conversion/loudness.h"
#include "conversion/mp3_splice.h"
#include "conversion/stream_encode.h"

inline constexpr uint32_t kFrameSamples = 1152;  // input frames per MPEG-1 Layer III frame
inline constexpr uint32_t kTargetRate = 44100;
// Source bytes read at a time: whole frames of every layout (1, 2 or 4 bytes).
inline constexpr uint32_t kPieceBytes = 65536;
// How often the progress function is asked: often enough for a window to stay alive.
inline constexpr std::chrono::milliseconds kProgressEvery{20};
// Joints are looked for in the first frames of the overlap, far enough from the end
// of the earlier stream that its frames are not shaped by its flush. When none fits,
// the earlier segment is encoded again with these longer post-rolls in turn.
inline constexpr uint32_t kFlushMargin = 6;
inline constexpr uint32_t kLongerPostrolls[] = {60, kSegmentFrames + kPostrollFrames};
// At most this many segments beyond the last one joined are encoded ahead: what
// bounds the memory when one segment is slow.
inline constexpr uint64_t kSegmentsAhead = 2;

// 44.1 kHz 16-bit stereo: what the encoder takes.
inline const WAVEFORMATEX kEncoderFormat = {1, 2, kTargetRate, kTargetRate * 4, 4, 16, 0};

enum class SegmentState { Encoding, Encoded, Absent };

// A segment: a range of the file's frame grid, its own encoder stream and its output.
struct Segment {
    uint64_t index = 0;
    uint64_t firstFrame = 0;  // first kept frame: index x kSegmentFrames
    uint64_t endFrame = 0;    // where its joint with the next segment is looked for
    uint32_t postroll = kPostrollFrames;
    uint64_t streamStart = 0;  // grid frame where its stream starts
    SegmentState state = SegmentState::Encoding;
    bool reachedEnd = false;    // its reading met the audio's end: no segment follows it
    bool stoppedEarly = false;  // a stop ended its reading; it was flushed where it was
    uint64_t samplesFed = 0;    // 44.1 kHz frames its stream was given
    StreamFrames frames;        // its output, the stream's tag frame left out
    std::vector<uint8_t> tag;   // LAME's tag frame for its stream (the first segment's is used)
    // The loudness of its own stretch of the audio, [firstFrame, endFrame) of the grid,
    // and of what its stream reads past that (which counts when it is the last).
    std::unique_ptr<LoudnessMeter> ownLoudness;
    std::unique_ptr<LoudnessMeter> pastLoudness;
    std::string failure;

    uint64_t outputLimit() const { return (endFrame + postroll) * kFrameSamples; }
};

inline WAVEFORMATEX FormatOf(const WavLayout& layout)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = 1;
    format.nChannels = layout.channels;
    format.nSamplesPerSec = layout.sampleRate;
    format.nAvgBytesPerSec = layout.sampleRate * layout.blockAlign;
    format.nBlockAlign = layout.blockAlign;
    format.wBitsPerSample = layout.bitsPerSample;
    return format;
}

// 16-bit samples at the MP3's rate, stereo or mixed down to it, go to the encoder as
// they are; everything else through the resampler.
inline bool IsDirect(const WAVEFORMATEX& format)
{
    return format.nSamplesPerSec == kTargetRate && format.wBitsPerSample == 16 && format.nChannels >= 2;
}

struct StreamEncode {
    StreamEncodeRequest request;
    FILE* out = nullptr;                // request.mp3Path
    std::mutex resampleLock;            // tonekit's conversions share one library-wide peaks record: one at a time
    std::atomic<uint64_t> consumed{0};  // source frames taken by all segments
    std::atomic<bool> stop{false};      // a stop or a failure: every segment ends its reading

    // Under `lock`:
    std::mutex lock;
    std::condition_variable changed;  // a segment ended, the decoder ended, a stop
    std::vector<std::thread> threads;
    bool layoutKnown = false;
    WavLayout layout;                   // dataBytes grows with the file until the decoder ends
    WAVEFORMATEX format = {};           // of layout
    SourceTrim trim;                    // where the audio lies in the WAV, once the layout is known
    bool decoderEnded = false;          // layout is final
    uint64_t audioFrames = 0;           // once the decoder has ended: the source's audio, in its frames
    std::deque<Segment> segments;       // claimed in order; index = segment number
    bool allClaimed = false;            // the segments claimed reach the audio's end
    std::atomic<bool> stopping{false};  // a stop was asked for: segments claimed are flushed where they are
    int encoding = 0;                   // threads encoding a segment now
    int running = 0;                    // threads not yet ended
    bool joining = false;               // a thread is joining segments (outside the lock)
    size_t joined = 0;                  // segments whose frames are written
    bool finished = false;              // the last segment's frames are written
    std::string failure;                // the first failure

    // Of the MP3 written (by the joining thread, then FinishStreamEncode):
    uint64_t cut = 0;  // grid frame where the next segment's kept frames begin
    bool headWritten = false;
    long tagAt = 0;              // file offset of the tag frame
    std::vector<uint8_t> tag;    // the tag frame (LAME's, of the first segment)
    uint32_t framesWritten = 0;  // audio frames after the tag frame
    uint64_t audioBytes = 0;
    uint16_t musicCrc = 0;
    uint64_t samples = 0;  // 44.1 kHz frames of the joined MP3
    // The loudness meters of the segments written, in order (request.measureLoudness).
    std::vector<std::unique_ptr<LoudnessMeter>> loudness;
    Loudness measured;  // over them, once the last is written
    int segmentsUsed = 0;
};

// Under `run.lock` (released while it waits): waits until `frames` source frames of
// the audio are there, the decoder has ended or a stop came; returns how many are.
uint64_t WaitForFrames(StreamEncode& run, std::unique_lock<std::mutex>& hold, uint64_t frames);

// Under `run.lock`: whether the audio goes on past `outputFrames` output frames,
// waiting until that is known. False after a stop too.
bool AudioBeyond(StreamEncode& run, std::unique_lock<std::mutex>& hold, uint64_t outputFrames);

// Encodes the segment's stream, from grid frame segment.streamStart to its output
// limit or the audio's end, and flushes it (segment_encode.cpp).
void EncodeSegment(StreamEncode& run, Segment& segment);

// Under `run.lock` (released while it writes or encodes again): writes the frames of
// the segments that can be joined now, in order (segment_join.cpp).
void JoinSegments(StreamEncode& run, std::unique_lock<std::mutex>& hold, bool allEnded);

// Writes the tag frame with the joined MP3's totals over its place. "" or the reason.
std::string CompleteTag(StreamEncode& run);
