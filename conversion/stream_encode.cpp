#include "conversion/stream_encode.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "conversion/encoder_module.h"
#include "conversion/lame_tag.h"
#include "conversion/mp3_splice.h"
#include "conversion/output_checks.h"
#include "conversion/tonekit_binding.h"

namespace {

constexpr uint32_t kFrameSamples = 1152;  // input frames per MPEG-1 Layer III frame
constexpr uint32_t kTargetRate = 44100;
// Source bytes read at a time: whole frames of every layout (1, 2 or 4 bytes).
constexpr uint32_t kPieceBytes = 65536;
// How often the progress function is asked: often enough for a window to stay alive.
constexpr std::chrono::milliseconds kProgressEvery{20};
// Joints are looked for in the first frames of the overlap, far enough from the end
// of the earlier stream that its frames are not shaped by its flush. When none fits,
// the earlier segment is encoded again with these longer post-rolls in turn.
constexpr uint32_t kFlushMargin = 6;
constexpr uint32_t kLongerPostrolls[] = {60, kSegmentFrames + kPostrollFrames};
// At most this many segments beyond the last one joined are encoded ahead: what
// bounds the memory when one segment is slow.
constexpr uint64_t kSegmentsAhead = 2;

// 44.1 kHz 16-bit stereo: what the encoder takes.
const WAVEFORMATEX kEncoderFormat = {1, 2, kTargetRate, kTargetRate * 4, 4, 16, 0};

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
    std::string failure;

    uint64_t outputLimit() const { return (endFrame + postroll) * kFrameSamples; }
};

WAVEFORMATEX formatOf(const WavLayout& layout)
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
bool isDirect(const WAVEFORMATEX& format)
{
    return format.nSamplesPerSec == kTargetRate && format.wBitsPerSample == 16 && format.nChannels >= 2;
}

}  // namespace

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
    int segmentsUsed = 0;
};

namespace {

bool readLayout(const std::string& path, WavLayout& wav, bool growing);

// Under `run.lock`: source frames of the audio that are there to read now.
uint64_t availableFrames(StreamEncode& run)
{
    if (!run.decoderEnded) {
        WavLayout now;
        if (readLayout(run.request.wavPath, now, true) && now.dataOffset == run.layout.dataOffset &&
            now.dataBytes > run.layout.dataBytes)
            run.layout.dataBytes = now.dataBytes;
    }
    const int64_t wavFrames = static_cast<int64_t>(run.layout.dataBytes / run.layout.blockAlign);
    const int64_t there = wavFrames - run.trim.offset;
    uint64_t frames = there > 0 ? static_cast<uint64_t>(there) : 0;
    if (run.decoderEnded)
        frames = run.audioFrames;  // zeros beyond the WAV's end, when the judge let a few frames short pass
    else if (run.trim.frames != kAllFrames && frames > run.trim.frames)
        frames = run.trim.frames;
    return frames;
}

// Under `run.lock` (released while it waits): waits until `frames` source frames of
// the audio are there, the decoder has ended or a stop came; returns how many are.
uint64_t waitForFrames(StreamEncode& run, std::unique_lock<std::mutex>& hold, uint64_t frames)
{
    for (;;) {
        if (run.stop)
            return 0;
        const uint64_t there = availableFrames(run);
        // The trim's length is the audio's end, before the decoder gets there.
        const bool ends = run.decoderEnded || (run.trim.frames != kAllFrames && there >= run.trim.frames);
        if (there >= frames || ends || run.stopping)
            return there;
        // The decoder writes a file, which has no signal of its own: look again soon.
        run.changed.wait_for(hold, std::chrono::milliseconds(20));
    }
}

// Under `run.lock`: whether the audio goes on past `outputFrames` output frames,
// waiting until that is known. False after a stop too.
bool audioBeyond(StreamEncode& run, std::unique_lock<std::mutex>& hold, uint64_t outputFrames)
{
    const uint64_t needed = SourceFramesThrough(run.format, outputFrames + 1);
    return waitForFrames(run, hold, needed) >= needed && !run.stop;
}

// What a segment needs of the WAV to read a piece: taken under the run's lock.
struct WavView {
    uint64_t dataOffset = 0;
    int64_t wavFrames = 0;  // frames the WAV holds now
    int64_t offset = 0;     // the trim's: WAV frame of the audio's first frame
    uint32_t frameBytes = 0;
    uint8_t silence = 0;  // 8-bit samples are unsigned: their silence is 128
};

WavView viewOf(const StreamEncode& run)
{
    WavView view;
    view.dataOffset = run.layout.dataOffset;
    view.frameBytes = run.layout.blockAlign;
    view.wavFrames = static_cast<int64_t>(run.layout.dataBytes / run.layout.blockAlign);
    view.offset = run.trim.offset;
    view.silence = run.layout.bitsPerSample == 8 ? 128 : 0;
    return view;
}

// Reads source frames [at, at + count) of the audio into `bytes`: silence where the
// audio lies before the WAV's first frame or after its last.
bool readAudio(FILE* wav, const WavView& view, uint64_t at, uint32_t count, uint8_t* bytes, std::string& failure)
{
    int64_t from = static_cast<int64_t>(at) + view.offset;
    const int64_t to = from + count;
    uint8_t* into = bytes;
    if (from < 0) {
        const int64_t zeros = std::min<int64_t>(-from, count);
        memset(into, view.silence, static_cast<size_t>(zeros) * view.frameBytes);
        into += zeros * view.frameBytes;
        from += zeros;
    }
    const int64_t readTo = std::min(to, view.wavFrames);
    if (readTo > from) {
        const size_t frames = static_cast<size_t>(readTo - from);
        if (fseeko(wav, static_cast<off_t>(view.dataOffset + static_cast<uint64_t>(from) * view.frameBytes),
                   SEEK_SET) != 0 ||
            fread(into, view.frameBytes, frames, wav) != frames) {
            failure = "The decoded audio ended early: " +
                      std::string(ferror(wav) ? strerror(errno) : "the file is shorter than it was");
            return false;
        }
        into += frames * view.frameBytes;
        from = readTo;
    }
    if (to > from)
        memset(into, view.silence, static_cast<size_t>(to - from) * view.frameBytes);
    return true;
}

// One segment's encoder stream, its buffers and what it has made.
struct Encoding {
    HBE_STREAM stream = nullptr;
    uint32_t chunkSamples = 0;                   // 16-bit values per beEncodeChunk
    std::vector<uint8_t> mp3;                    // the encoder's output buffer
    std::vector<uint8_t> made;                   // everything the stream has made
    std::vector<int16_t> pending;                // 44.1 kHz stereo samples not yet a whole chunk
    uint64_t limit = 0;                          // 44.1 kHz frames the stream is to be given at most
    PitchBendState bend = {0.0, 0.0, 0.0, 0.0};  // set by StartOfStream for its first sample
};

bool encodeChunk(const EncoderModule& module, Encoding& e, const int16_t* samples, uint32_t count)
{
    uint32_t bytes = 0;
    if (module.beEncodeChunk(e.stream, count, samples, e.mp3.data(), &bytes) != BE_ERR_SUCCESSFUL ||
        bytes > e.mp3.size())
        return false;
    e.made.insert(e.made.end(), e.mp3.data(), e.mp3.data() + bytes);
    return true;
}

// Gives `count` 16-bit stereo values to the stream, in whole chunks, up to its limit.
bool feed(const EncoderModule& module, Segment& segment, Encoding& e, const int16_t* samples, size_t count)
{
    const uint64_t room = (e.limit - segment.samplesFed) * 2;
    if (count > room)
        count = static_cast<size_t>(room);
    segment.samplesFed += count / 2;
    size_t at = 0;
    if (!e.pending.empty()) {
        const size_t take = std::min(count, e.chunkSamples - e.pending.size());
        e.pending.insert(e.pending.end(), samples, samples + take);
        at = take;
        if (e.pending.size() < e.chunkSamples)
            return true;
        if (!encodeChunk(module, e, e.pending.data(), e.chunkSamples))
            return false;
        e.pending.clear();
    }
    for (; count - at >= e.chunkSamples; at += e.chunkSamples)
        if (!encodeChunk(module, e, samples + at, e.chunkSamples))
            return false;
    e.pending.assign(samples + at, samples + count);
    return true;
}

// Brings `frames` source frames to 44.1 kHz 16-bit stereo and feeds them to the
// stream: more than two channels mixed down, then the resampler unless the rate and
// width are the MP3's already.
bool convertAndFeed(StreamEncode& run, Segment& segment, Encoding& e, const StereoMix* mix, const uint8_t* bytes,
                    uint32_t frames, std::vector<int16_t>& samples, std::vector<int16_t>& stereo)
{
    const EncoderModule& module = *run.request.encoder;
    WAVEFORMATEX source = run.format;
    const uint8_t* data = bytes;
    if (mix) {
        samples.resize(static_cast<size_t>(frames) * source.nChannels);
        // The WAV's little-endian samples are the machine's own here.
        memcpy(samples.data(), bytes, samples.size() * 2);
        stereo.resize(static_cast<size_t>(frames) * 2);
        MixToStereo(*mix, samples.data(), frames, stereo.data());
        data = reinterpret_cast<const uint8_t*>(stereo.data());
        source.nChannels = 2;
        source.nBlockAlign = 4;
        source.nAvgBytesPerSec = source.nSamplesPerSec * 4;
    }
    if (isDirect(run.format)) {
        if (!mix) {
            samples.resize(static_cast<size_t>(frames) * 2);
            memcpy(samples.data(), bytes, samples.size() * 2);
            data = reinterpret_cast<const uint8_t*>(samples.data());
        }
        if (!feed(module, segment, e, reinterpret_cast<const int16_t*>(data), static_cast<size_t>(frames) * 2)) {
            segment.failure = "The MP3 encoder failed";
            return false;
        }
        return true;
    }
    AudioBuffer input = {const_cast<uint8_t*>(data), frames * source.nBlockAlign, source.nBlockAlign};
    AudioBuffer resampled = {nullptr, 0, 0};
    {
        std::lock_guard<std::mutex> one(run.resampleLock);
        run.request.binding->ResampleAudioBuffer(&input, &resampled, &source, &kEncoderFormat, &e.bend, 1.0, 1.0);
    }
    // Fewer than two frames give nothing, by the resampler's rule; no failure.
    if (!resampled.data && frames >= 2) {
        segment.failure = "Not enough memory to resample the decoded audio";
        return false;
    }
    const bool good = feed(module, segment, e, reinterpret_cast<const int16_t*>(resampled.data), resampled.size / 2);
    free(resampled.data);
    if (!good)
        segment.failure = "The MP3 encoder failed";
    return good;
}

}  // namespace

namespace {

bool openStream(const StreamEncode& run, Encoding& e)
{
    const EncoderModule& module = *run.request.encoder;
    BE_CONFIG config = EngineMp3Config(run.request.bitrate);
    uint32_t bufferSize = 0;
    if (module.beInitStream(&config, &e.chunkSamples, &bufferSize, &e.stream) != BE_ERR_SUCCESSFUL ||
        e.chunkSamples == 0 || e.chunkSamples % 2 != 0) {
        e.stream = nullptr;
        return false;
    }
    e.mp3.resize(bufferSize ? bufferSize : 1);
    return true;
}

// Flushes the stream, takes LAME's tag frame for it, and cuts what it made into the
// segment's frames (the stream's first frame, the tag's place, left out).
bool endStream(StreamEncode& run, Segment& segment, Encoding& e)
{
    const EncoderModule& module = *run.request.encoder;
    if (!e.pending.empty() && !encodeChunk(module, e, e.pending.data(), static_cast<uint32_t>(e.pending.size()))) {
        segment.failure = "The MP3 encoder failed";
        return false;
    }
    uint32_t bytes = 0;
    if (module.beDeinitStream(e.stream, e.mp3.data(), &bytes) != BE_ERR_SUCCESSFUL || bytes > e.mp3.size()) {
        segment.failure = "The MP3 encoder failed at the end";
        return false;
    }
    e.made.insert(e.made.end(), e.mp3.data(), e.mp3.data() + bytes);
    if (e.made.empty())
        return true;  // a stream that was given nothing made nothing
    segment.tag.resize(2880);
    uint32_t tagBytes = 0, reserved = 0;
    if (module.beInfoTag(e.stream, segment.tag.data(), static_cast<uint32_t>(segment.tag.size()), &tagBytes,
                         &reserved) != BE_ERR_SUCCESSFUL ||
        tagBytes == 0 || reserved > e.made.size()) {
        segment.failure = "The MP3 encoder gave no Info tag";
        return false;
    }
    segment.tag.resize(tagBytes);
    // The frame LAME left free for its tag, when its bitrate holds one, is not audio.
    std::vector<uint8_t> frames(e.made.begin() + reserved, e.made.end());
    if (!CutIntoFrames(std::move(frames), segment.streamStart, segment.frames)) {
        segment.failure = "The MP3 encoder wrote something that is not an MP3 frame";
        return false;
    }
    return true;
}

// Encodes the segment's stream, which starts at grid frame segment.streamStart and runs
// to its output limit or the audio's end, and flushes it. A stop asked for with
// keepStopped ends the reading and flushes the stream where it is.
void encodeSegment(StreamEncode& run, Segment& segment)
{
    segment.samplesFed = 0;
    segment.reachedEnd = false;
    segment.stoppedEarly = false;
    segment.frames = StreamFrames{};
    segment.tag.clear();
    WAVEFORMATEX format;
    uint32_t channelMask;
    {
        std::lock_guard<std::mutex> hold(run.lock);
        format = run.format;
        channelMask = run.layout.channelMask;
    }
    if (!isDirect(format) && !run.request.binding) {
        segment.failure = "tonekit.so's resampler is needed for audio at " + std::to_string(format.nSamplesPerSec) +
                          " Hz and was not given";
        return;
    }
    StereoMix mix;
    if (format.nChannels > 2)
        mix = StereoMixFor(format.nChannels, channelMask);
    Encoding e;
    const uint64_t firstOutput = segment.streamStart * kFrameSamples;
    e.limit = segment.outputLimit() - firstOutput;
    const uint64_t from = StartOfStream(format, firstOutput, e.bend);
    const uint64_t to = SourceFramesThrough(format, segment.outputLimit());
    if (!openStream(run, e)) {
        segment.failure = "The MP3 encoder could not start";
        return;
    }
    FILE* wav = fopen(run.request.wavPath.c_str(), "rb");
    if (!wav) {
        segment.failure = "Cannot read the decoded audio: " + std::string(strerror(errno));
        ReleaseEngineStream(*run.request.encoder, e.stream);
        return;
    }
    const uint32_t frameBytes = format.nBlockAlign;
    // Whole frames of every layout: 18 channels of 16 bits are 36 bytes.
    const uint32_t pieceFrames = kPieceBytes / frameBytes;
    std::vector<uint8_t> piece((pieceFrames + 2) * static_cast<size_t>(frameBytes));
    std::vector<int16_t> samples, stereo;
    bool good = true;
    for (uint64_t at = from; good && at < to;) {
        // Pieces end where a one-stream reading's end, on multiples of pieceFrames from
        // the audio's start, and never leave one frame alone: the resampler gives
        // nothing for a lone frame and does not move on past it.
        uint64_t pieceEnd = (at / pieceFrames + 1) * pieceFrames;
        if (pieceEnd - at < 2)
            pieceEnd += pieceFrames;
        uint64_t want = std::min(to, pieceEnd);
        WavView view;
        uint64_t there;
        {
            std::unique_lock<std::mutex> hold(run.lock);
            if (run.stopping) {
                segment.stoppedEarly = true;
                break;
            }
            // Two frames more tell whether the audio ends one frame after the piece.
            there = waitForFrames(run, hold, want + 2);
            view = viewOf(run);
        }
        if (run.stop) {
            good = false;
            break;
        }
        if (run.stopping) {
            segment.stoppedEarly = true;
            break;
        }
        if (want == pieceEnd && there == want + 1)
            want = there;  // the audio's last frame joins this piece rather than stand alone
        if (there < want)
            want = there;
        if (want <= at) {
            segment.reachedEnd = true;  // the audio ends inside the segment's range
            break;
        }
        const uint32_t frames = static_cast<uint32_t>(want - at);
        good = readAudio(wav, view, at, frames, piece.data(), segment.failure) &&
               convertAndFeed(run, segment, e, format.nChannels > 2 ? &mix : nullptr, piece.data(), frames, samples,
                              stereo);
        at += frames;
        run.consumed.fetch_add(frames, std::memory_order_relaxed);
    }
    fclose(wav);
    if (good && !segment.reachedEnd && !segment.stoppedEarly) {
        // Read to its limit: it is the last segment when the audio ends right there.
        std::unique_lock<std::mutex> hold(run.lock);
        segment.reachedEnd = !audioBeyond(run, hold, segment.outputLimit());
        if (run.stop)
            good = false;
        else if (run.stopping && segment.reachedEnd)
            segment.reachedEnd = false, segment.stoppedEarly = true;  // not known: the decoder was ended
    }
    if (good)
        endStream(run, segment, e);
    ReleaseEngineStream(*run.request.encoder, e.stream);
}

// Opens request.mp3Path for writing, never creating it, and only while it is the file
// the caller made. 0, or the errno: ESTALE for another file in its place.
int openOutput(StreamEncode& run)
{
    const int descriptor = open(run.request.mp3Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return errno;
    struct stat identity;
    if (fstat(descriptor, &identity) != 0 ||
        (run.request.mp3Inode != 0 && (static_cast<uint64_t>(identity.st_dev) != run.request.mp3Device ||
                                       static_cast<uint64_t>(identity.st_ino) != run.request.mp3Inode))) {
        close(descriptor);
        return ESTALE;
    }
    run.out = fdopen(descriptor, "wb");
    if (!run.out) {
        const int error = errno;
        close(descriptor);
        return error;
    }
    return 0;
}

// Appends grid frames [from, to) of `segment` to the MP3, after the head and the place
// of the tag frame when they are the first. False, with run.failure, when writing fails.
bool writeFrames(StreamEncode& run, const Segment& segment, uint64_t from, uint64_t to)
{
    if (!run.headWritten) {
        const Segment& first = run.segments.front();
        run.tag = first.tag;
        const std::vector<uint8_t> place(run.tag.size(), 0);
        if (run.tag.empty()) {
            run.failure = "The MP3 encoder gave no Info tag";
            return false;
        }
        // Opened only now: while the decoder starts, the process holds one file less.
        const int problem = openOutput(run);
        if (problem != 0) {
            run.failure = EncoderFailureReason(run.request.outputName, problem);
            return false;
        }
        const std::vector<uint8_t>& head = run.request.head;
        if ((!head.empty() && fwrite(head.data(), 1, head.size(), run.out) != head.size()) ||
            fwrite(place.data(), 1, place.size(), run.out) != place.size()) {
            run.failure = "Cannot write " + run.request.outputName + ": " + strerror(errno);
            return false;
        }
        run.tagAt = static_cast<long>(run.request.head.size());
        run.headWritten = true;
    }
    if (to <= from)
        return true;
    const size_t start = segment.frames.offsetOf(from);
    const size_t end = segment.frames.offsetOf(to);
    const uint8_t* bytes = segment.frames.bytes.data() + start;
    if (fwrite(bytes, 1, end - start, run.out) != end - start) {
        run.failure = "Cannot write " + run.request.outputName + ": " + strerror(errno);
        return false;
    }
    run.musicCrc = Crc16(bytes, end - start, run.musicCrc);
    run.audioBytes += end - start;
    run.framesWritten += static_cast<uint32_t>(to - from);
    return true;
}

// Under `run.lock` (released while it writes or encodes again): writes the frames of
// the segments that can be joined now, in order. `allEnded`: no segment is encoding
// any more, so one without a successor is the last.
void joinSegments(StreamEncode& run, std::unique_lock<std::mutex>& hold, bool allEnded)
{
    if (run.joining)
        return;
    run.joining = true;
    while (!run.finished && run.failure.empty() && !run.stop && run.joined < run.segments.size()) {
        Segment& a = run.segments[run.joined];
        if (a.state != SegmentState::Encoded)
            break;
        Segment* b = run.joined + 1 < run.segments.size() ? &run.segments[run.joined + 1] : nullptr;
        bool last = a.reachedEnd || a.stoppedEarly;
        if (!last && (!b || b->state == SegmentState::Absent)) {
            if (!allEnded && !b)
                break;  // its successor is not claimed yet
            last = true;
        }
        if (!last && b->state == SegmentState::Encoding)
            break;
        std::optional<uint64_t> joint;
        if (!last) {
            // The first try looks at the frames the request allows; a longer overlap at
            // all of it but its last frames.
            const uint64_t tried = a.postroll == kPostrollFrames
                                       ? std::min<uint64_t>(run.request.jointFrames, kPostrollFrames - kFlushMargin)
                                       : a.postroll - kFlushMargin;
            joint = FindJoint(a.frames, run.cut, b->frames, a.endFrame, a.endFrame + tried);
            if (!joint && run.stopping) {
                last = true;  // no time to encode again: the MP3 ends with this segment
            } else if (!joint) {
                uint32_t longer = 0;
                for (uint32_t postroll : kLongerPostrolls)
                    if (postroll > a.postroll && longer == 0)
                        longer = postroll;
                if (longer == 0) {
                    run.failure = "The MP3 encoder's pieces of " + run.request.outputName + " could not be joined";
                    break;
                }
                // Encoded again with a longer overlap: its frames before the old end stay
                // as they were (the stream sees the same audio up to there).
                a.postroll = longer;
                hold.unlock();
                encodeSegment(run, a);
                hold.lock();
                if (!a.failure.empty()) {
                    run.failure = a.failure;
                    break;
                }
                continue;
            }
        }
        hold.unlock();
        bool written;
        if (last) {
            written = writeFrames(run, a, run.cut, a.frames.endFrame());
        } else {
            JoinAt(a.frames, run.cut, b->frames, *joint);
            written = writeFrames(run, a, run.cut, *joint);
        }
        hold.lock();
        if (!written)
            break;
        ++run.segmentsUsed;
        if (last) {
            run.finished = true;
            run.samples = a.streamStart * kFrameSamples + a.samplesFed;
        } else {
            run.cut = *joint;
        }
        a.frames = StreamFrames{};  // its memory goes
        ++run.joined;
        run.changed.notify_all();
    }
    if (!run.failure.empty())
        run.stop = true;
    run.joining = false;
}

// The streams the file may use now: request.streams, or what the other process
// allows at the moment.
int streamsAllowed(const StreamEncode& run)
{
    const int most = run.request.streams > 1 ? run.request.streams : 1;
    if (!run.request.streamsNow)
        return most;
    const int now = run.request.streamsNow->load(std::memory_order_relaxed);
    return now < 1 ? 1 : now > most ? most : now;
}

// Under `run.lock`: takes the WAV's header once it is there.
bool learnLayout(StreamEncode& run)
{
    if (run.layoutKnown)
        return true;
    WavLayout layout;
    if (!readLayout(run.request.wavPath, layout, true))
        return false;
    run.layout = layout;
    run.format = formatOf(layout);
    run.trim = TrimFor(run.request.timing, layout.sampleRate);
    run.layoutKnown = true;
    return true;
}

// One encoder thread: takes the next segment, whenever the streams allowed leave it
// room, until the audio has none left.
void encoderThread(StreamEncode* runAddress)
{
    StreamEncode& run = *runAddress;
    std::unique_lock<std::mutex> hold(run.lock);
    for (;;) {
        while (!run.stop && !run.stopping && !run.decoderEnded && !learnLayout(run))
            run.changed.wait_for(hold, std::chrono::milliseconds(20));
        if (run.stop || run.stopping || !run.layoutKnown || run.allClaimed)
            break;
        if (run.encoding >= streamsAllowed(run) ||
            run.segments.size() >= run.joined + kSegmentsAhead + static_cast<size_t>(run.request.streams)) {
            // The allowance is changed by another process, which cannot signal here.
            run.changed.wait_for(hold, std::chrono::milliseconds(20));
            continue;
        }
        const uint64_t index = run.segments.size();
        // The record is made as the segment is claimed, before any wait, so that two
        // threads never take one segment and the joining keeps the order.
        run.segments.emplace_back();
        Segment& segment = run.segments.back();
        segment.index = index;
        segment.firstFrame = index * kSegmentFrames;
        segment.endFrame = segment.firstFrame + kSegmentFrames;
        segment.streamStart = index == 0 ? 0 : segment.firstFrame - kPrerollFrames;
        ++run.encoding;
        if (static_cast<int>(run.threads.size()) < run.request.streams) {
            // The next stream's thread, waiting for its segment or its allowance.
            ++run.running;
            run.threads.emplace_back(encoderThread, &run);
        }
        // A segment after the first is needed only when the audio goes on past what the
        // one before it reads.
        if (index > 0 && !audioBeyond(run, hold, (segment.firstFrame + kPostrollFrames) * kFrameSamples)) {
            --run.encoding;
            segment.state = SegmentState::Absent;
            run.allClaimed = true;
            run.changed.notify_all();
            joinSegments(run, hold, false);
            break;
        }
        hold.unlock();
        encodeSegment(run, segment);
        hold.lock();
        --run.encoding;
        segment.state = SegmentState::Encoded;
        if (!segment.failure.empty() && run.failure.empty()) {
            run.failure = segment.failure;
            run.stop = true;
        }
        if (segment.reachedEnd)
            run.allClaimed = true;
        run.changed.notify_all();  // its stream is free for a waiting thread
        joinSegments(run, hold, false);
        if (run.stop)
            break;
    }
    --run.running;
    run.changed.notify_all();
}

// Ends the threads.
void endThreads(StreamEncode& run)
{
    for (std::thread& thread : run.threads)
        if (thread.joinable())
            thread.join();
    run.threads.clear();
}

// Writes the tag frame with the joined MP3's totals over its place. "" or the reason.
std::string completeTag(StreamEncode& run)
{
    const LameTag lame = ReadLameTag(run.tag.data(), run.tag.size());
    const int64_t padding =
        static_cast<int64_t>(run.framesWritten) * kFrameSamples - lame.delay - static_cast<int64_t>(run.samples);
    LameTagTotals totals;
    totals.frames = run.framesWritten;
    totals.streamBytes = run.tag.size() + run.audioBytes;
    totals.kbps = run.request.bitrate;
    totals.padding = padding >= 0 ? static_cast<uint32_t>(padding) : 0;
    totals.musicCrc = run.musicCrc;
    if (!lame.found || padding < 0 || !CompleteLameTag(run.tag, totals))
        return "The MP3 encoder's frames of " + run.request.outputName + " do not hold the audio it was given";
    if (fflush(run.out) != 0 || fseek(run.out, run.tagAt, SEEK_SET) != 0 ||
        fwrite(run.tag.data(), 1, run.tag.size(), run.out) != run.tag.size() || fflush(run.out) != 0)
        return "Cannot write " + run.request.outputName + ": " + strerror(errno);
    return "";
}

// The percentage of `whole` source frames that `read` frames stand for, at most 99:
// the segments' pre-roll and post-roll are read too, so the whole is taken as 3 % more
// (a share, not an exact count).
int32_t percentRead(double read, double whole)
{
    if (!(whole > 0))
        return 0;
    const double share = read / (whole * 1.03);
    return share >= 0.99 ? 99 : static_cast<int32_t>(share * 100);
}

bool readLayout(const std::string& path, WavLayout& wav, bool growing)
{
    std::error_code code;
    const uintmax_t fileSize = std::filesystem::file_size(path, code);
    WavLayout layout;
    if (code || !ReadWavLayout(path, &layout))
        return false;
    // What the encoder takes, which is everything faad writes with these options.
    const bool fewChannels = (layout.bitsPerSample == 8 || layout.bitsPerSample == 16) &&
                             (layout.channels == 1 || layout.channels == 2) &&
                             layout.blockAlign == layout.channels * layout.bitsPerSample / 8;
    const bool encodable =
        (fewChannels || CanMixToStereo(layout)) && layout.sampleRate >= 1000 && layout.sampleRate <= 768000;
    if (!encodable)
        return false;
    const uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
    // Past 4 GiB the declared size has wrapped: the file's end is the data's end.
    // While the decoder writes, the header's size is not filled in yet (0).
    const uint64_t bytes = (growing && layout.dataBytes == 0) || present > 0xFFFFFFFFull ? present : layout.dataBytes;
    layout.dataBytes = bytes - bytes % layout.blockAlign;
    wav = layout;
    return true;
}

}  // namespace

uint64_t SourceFramesThrough(const WAVEFORMATEX& format, uint64_t outputFrames)
{
    if (outputFrames == 0)
        return 0;
    if (outputFrames == UINT64_MAX)
        return UINT64_MAX;
    if (isDirect(format))
        return outputFrames;
    return (outputFrames - 1) * format.nSamplesPerSec / kTargetRate + 1;
}

uint64_t OutputFramesOf(const WAVEFORMATEX& format, uint64_t sourceFrames)
{
    if (isDirect(format))
        return sourceFrames;
    // Source frame j lies at output position (j + 1) x 44100 / rate, and every output
    // frame before the last source frame's position is made.
    return (sourceFrames * kTargetRate + format.nSamplesPerSec - 1) / format.nSamplesPerSec;
}

uint64_t StartOfStream(const WAVEFORMATEX& format, uint64_t first, PitchBendState& bend)
{
    bend = PitchBendState{0.0, 0.0, 0.0, 0.0};
    const uint64_t rate = format.nSamplesPerSec;
    if (isDirect(format))
        return first;
    const uint64_t below = first * rate / kTargetRate;
    const uint64_t start = below >= 2 ? below - 2 : 0;
    // Where the frame before `start` lies, in output frames from `first`: exact
    // integers, one rounding.
    const double position =
        (static_cast<double>(static_cast<int64_t>(start * kTargetRate) - static_cast<int64_t>(first * rate))) /
        static_cast<double>(rate);
    bend.prevPos = position;
    bend.curPos = position;
    return start;
}

bool ReadDecodedWav(const std::string& path, WavLayout& wav, bool growing)
{
    return readLayout(path, wav, growing);
}

StreamEncode* StartStreamEncode(const StreamEncodeRequest& request, std::string* error)
{
    if (!request.encoder || !request.encoder->library) {
        if (error)
            *error = "lame_enc.so is not loaded";
        return nullptr;
    }
    auto* run = new StreamEncode;
    run->request = request;
    // One thread to begin with; each one that claims a segment starts the next while
    // there may be more, so at most one waits for an allowance at any time.
    std::lock_guard<std::mutex> hold(run->lock);
    run->running = 1;
    run->threads.emplace_back(encoderThread, run);
    return run;
}

StreamEncodeResult FinishStreamEncode(StreamEncode* run, const WavLayout& wav, bool stopped)
{
    StreamEncodeResult result;
    std::unique_lock<std::mutex> hold(run->lock);
    if (stopped) {
        // Before the decoder's end is made known: no segment reads past the stop.
        result.stopped = true;
        if (run->request.keepStopped)
            run->stopping = true;
        else
            run->stop = true;
    }
    run->layout = wav;
    run->format = formatOf(wav);
    run->trim = TrimFor(run->request.timing, wav.sampleRate);
    run->layoutKnown = true;
    run->decoderEnded = true;
    const int64_t wavFrames = static_cast<int64_t>(wav.blockAlign ? wav.dataBytes / wav.blockAlign : 0);
    const uint64_t there = static_cast<uint64_t>(std::max<int64_t>(0, wavFrames - run->trim.offset));
    run->audioFrames = run->trim.frames == kAllFrames || stopped ? std::min(there, run->trim.frames) : run->trim.frames;
    run->changed.notify_all();
    const uint64_t total = run->audioFrames;
    // The progress function belongs to this thread: it is asked from here while the
    // segments run.
    while (!run->changed.wait_for(hold, kProgressEvery, [&] { return run->running == 0; })) {
        if (!run->request.progress || run->stopping)
            continue;
        const int32_t percent = percentRead(static_cast<double>(run->consumed.load()), static_cast<double>(total));
        hold.unlock();
        const bool goOn = run->request.progress(percent) != 0;
        hold.lock();
        if (!goOn) {
            result.stopped = true;
            if (run->request.keepStopped)
                run->stopping = true;
            else
                run->stop = true;
            run->changed.notify_all();
        }
    }
    hold.unlock();
    endThreads(*run);
    hold.lock();
    if (!run->stop)
        joinSegments(*run, hold, true);
    hold.unlock();

    result.reason = run->failure;
    if (!result.reason.empty() && result.reason.find(run->request.outputName) == std::string::npos)
        result.reason += " (" + run->request.outputName + ")";
    result.segments = run->segmentsUsed;
    result.samples = run->samples;
    result.expectedSamples = OutputFramesOf(run->format, run->audioFrames);
    if (!result.stopped && run->audioFrames == 0)
        result.reason = "There is no audio to encode: its container says it lasts no time (" +
                        run->request.outputName + ")";
    if (result.reason.empty() && !run->stop && !run->finished)
        result.reason = "The MP3 encoder did not finish " + run->request.outputName;
    if (result.reason.empty() && !result.stopped && run->request.progress && run->request.progress(100) == 0) {
        result.stopped = true;  // asked at the very end: nothing is kept then
        run->stop = !run->request.keepStopped;
    }
    const bool wanted = result.reason.empty() && run->finished && run->framesWritten > 0 &&
                        (!result.stopped || run->request.keepStopped);
    if (wanted)
        result.reason = completeTag(*run);
    if (run->out && fclose(run->out) != 0 && wanted && result.reason.empty())
        result.reason = "Cannot write " + run->request.outputName + ": " + strerror(errno);
    run->out = nullptr;
    if (result.stopped) {
        result.kept = wanted && result.reason.empty();
        result.reason.clear();
    } else {
        result.converted = wanted && result.reason.empty();
    }
    delete run;
    return result;
}

int32_t StreamEncodePercent(StreamEncode* run, double expectedSeconds)
{
    std::lock_guard<std::mutex> hold(run->lock);
    if (!run->layoutKnown)
        return 0;
    return percentRead(static_cast<double>(run->consumed.load()), expectedSeconds * run->layout.sampleRate);
}

void AbandonStreamEncode(StreamEncode* run)
{
    if (!run)
        return;
    {
        std::lock_guard<std::mutex> hold(run->lock);
        run->stop = true;
        run->changed.notify_all();
    }
    endThreads(*run);
    if (run->out)
        fclose(run->out);
    delete run;
}

StreamEncodeResult EncodeDecodedWav(const StreamEncodeRequest& request)
{
    StreamEncodeResult result;
    WavLayout wav;
    if (!ReadDecodedWav(request.wavPath, wav)) {
        result.reason = "The decoded audio of " + request.outputName + " is not a WAV the encoder takes";
        return result;
    }
    StreamEncode* run = StartStreamEncode(request, &result.reason);
    if (!run)
        return result;
    return FinishStreamEncode(run, wav);
}
