#include "conversion/stream_encode.h"

#include "audio/mp3_settings.h"
#include "audio/part_file.h"
#include "conversion/output_checks.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "conversion/decoded_wav.h"
#include "conversion/encoder_module.h"
#include "conversion/mp3_frames.h"
#include "conversion/tonekit_binding.h"

namespace {

constexpr uint32_t kFrameSamples = 1152;  // input frames per MPEG-1 Layer III frame
constexpr uint32_t kTargetRate = 44100;
// Source bytes read at a time: whole frames of every layout (1, 2 or 4 bytes).
constexpr uint32_t kPieceBytes = 65536;
constexpr uint64_t kOpen = UINT64_MAX;  // the end of a segment that runs to the audio's end

// A segment: a range of the whole file's frame grid, its own encoder stream and its
// output. A file that starts on one stream starts with an open segment, which runs to
// the end of the audio unless another stream, given later, splits it.
struct Segment {
    uint64_t firstFrame = 0;  // first kept MP3 frame (grid frame of the whole file)
    // One past the last kept frame unless it is the last segment; kOpen while it runs to
    // the audio's end. Lowered once, under the run's lock, when the segment is split.
    std::atomic<uint64_t> endFrame{0};
    uint64_t readTo = 0;       // under the run's lock: source frames it may read before it looks at endFrame again
    int last = -1;             // -1 not known yet, 0 more audio follows its end, 1 the last
    uint64_t streamStart = 0;  // grid frame where its stream starts
    FILE* out = nullptr;       // the part file (first segment) or its scratch file
    std::string outPath;
    HBE_STREAM stream = nullptr;
    uint8_t* mp3 = nullptr;  // the encoder's output buffer
    uint32_t mp3Size = 0;
    uint32_t chunkSamples = 0;                   // 16-bit values per beEncodeChunk
    std::vector<uint8_t> carry;                  // encoder output not yet cut into whole frames
    uint64_t streamFrame = 0;                    // index in its stream of the next frame cut off
    PitchBendState bend = {0.0, 0.0, 0.0, 0.0};  // set by StartOfStream for its first sample
    std::vector<int16_t> pending;                // 44.1 kHz stereo samples not yet a whole chunk
    bool exists = true;                          // false: the audio ended before its start
    bool done = false;                           // encoded and its output closed
    std::string failure;
};

}  // namespace

struct StreamEncode {
    StreamEncodeRequest request;
    EncoderModule module;
    PartFile partFile;                  // the MP3 being written, beside its final name (audio/part_file.h)
    std::string partPath;               // partFile.path while it is ours; "" once it is the MP3
    FILE* part = nullptr;               // open for appending once the first segment is done
    std::mutex openLock;                // opening a stream initialises the encoder library's tables: one at a time
    std::mutex resampleLock;            // tonekit's conversions share one library-wide peaks record: one at a time
    std::atomic<uint64_t> consumed{0};  // source frames taken by all segments
    std::atomic<bool> stop{false};      // a stop or a failure: every segment ends

    // Under `lock`:
    std::vector<std::thread> threads;  // started one by one as segments are claimed; joined when none runs
    std::mutex lock;
    std::condition_variable changed;  // the decoder ended, a thread ended, a stop
    bool layoutKnown = false;
    DecodedWav layout;             // dataBytes grows with the file until the decoder ends
    bool decoderEnded = false;     // `layout` is final
    std::deque<Segment> segments;  // claimed in order; index = segment number
    bool allClaimed = false;       // the segments claimed reach the audio's end
    size_t joined = 0;             // segments appended to the part file (the first is written there)
    int encoding = 0;              // threads that have claimed a segment and not finished it
    int running = 0;               // threads not yet ended
};

namespace {

bool parseWav(const std::string& path, DecodedWav& wav, bool growing);

// The percentage of `whole` source frames that `read` frames stand for, at most 99:
// the segments' pre-roll and post-roll are read too, so the whole is taken as 2 % more
// (a share, not an exact count).
int32_t percentRead(double read, double whole)
{
    if (!(whole > 0))
        return 0;
    const double share = read / (whole * 1.02);
    return share >= 0.99 ? 99 : static_cast<int32_t>(share * 100);
}

// 16-bit samples at the MP3's rate, stereo or mixed down to it, go to the encoder as
// they are; everything else through the resampler.
bool isDirect(const WAVEFORMATEX& format)
{
    return format.nSamplesPerSec == kTargetRate && format.wBitsPerSample == 16 && format.nChannels >= 2;
}

bool openStream(StreamEncode& run, Segment& segment)
{
    // No Info tag: a segment's frames are joined after another's.
    BE_CONFIG config = Mp3EncoderConfig(run.request.bitrate, 0);
    std::lock_guard<std::mutex> hold(run.openLock);
    uint32_t bufferSize = 0;
    if (run.module.beInitStream(&config, &segment.chunkSamples, &bufferSize, &segment.stream) != BE_ERR_SUCCESSFUL ||
        segment.chunkSamples == 0 || segment.chunkSamples % 2 != 0) {
        segment.stream = nullptr;
        return false;
    }
    segment.mp3Size = bufferSize;
    segment.mp3 = static_cast<uint8_t*>(malloc(bufferSize ? bufferSize : 1));
    return segment.mp3 != nullptr;
}

bool writeOut(Segment& segment, const uint8_t* bytes, size_t count)
{
    if (count && fwrite(bytes, 1, count, segment.out) != count) {
        segment.failure = "Cannot write " + segment.outPath + ": " + strerror(errno);
        return false;
    }
    return true;
}

// Takes `made` bytes of encoder output, cut into frames of which only the segment's
// own are written. A frame past the segment's end needs audio past it, so `last` is
// known whenever one comes.
bool takeOutput(Segment& segment, uint32_t made)
{
    const uint64_t endFrame = segment.endFrame.load();
    segment.carry.insert(segment.carry.end(), segment.mp3, segment.mp3 + made);
    size_t at = 0;
    while (segment.carry.size() - at >= 4) {
        size_t frameBytes = Mp3FrameBytes(segment.carry.data() + at);
        if (frameBytes == 0) {
            segment.failure = "The MP3 encoder wrote something that is not an MP3 frame";
            return false;
        }
        if (segment.carry.size() - at < frameBytes)
            break;
        uint64_t frame = segment.streamStart + segment.streamFrame++;
        if (frame >= segment.firstFrame && (segment.last == 1 || frame < endFrame) &&
            !writeOut(segment, segment.carry.data() + at, frameBytes))
            return false;
        at += frameBytes;
    }
    segment.carry.erase(segment.carry.begin(), segment.carry.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool encodeSamples(StreamEncode& run, Segment& segment, const int16_t* samples, uint32_t count)
{
    uint32_t made = 0;
    if (run.module.beEncodeChunk(segment.stream, count, samples, segment.mp3, &made) != BE_ERR_SUCCESSFUL ||
        made > segment.mp3Size) {
        segment.failure = "The MP3 encoder failed";
        return false;
    }
    return takeOutput(segment, made);
}

// Feeds 44.1 kHz 16-bit stereo samples, encoding every whole chunk; the rest waits in
// `pending` for the next call or the end.
bool feed(StreamEncode& run, Segment& segment, const int16_t* samples, size_t count)
{
    segment.pending.insert(segment.pending.end(), samples, samples + count);
    size_t whole = segment.pending.size() - segment.pending.size() % segment.chunkSamples;
    for (size_t at = 0; at < whole; at += segment.chunkSamples)
        if (!encodeSamples(run, segment, segment.pending.data() + at, segment.chunkSamples))
            return false;
    segment.pending.erase(segment.pending.begin(), segment.pending.begin() + static_cast<std::ptrdiff_t>(whole));
    return true;
}

// Source frames written so far (all of them once the decoder has ended).
uint64_t availableFrames(StreamEncode& run)
{
    if (!run.decoderEnded) {
        DecodedWav now;
        if (parseWav(run.request.wavPath, now, true))
            run.layout.dataBytes = now.dataBytes;
    }
    return run.layout.dataBytes / run.layout.format.nBlockAlign;
}

// Waits under `hold` until the source holds `frames` frames or the decoder has ended;
// returns the frames there are (at most `frames`), or 0 on a stop.
uint64_t waitForFrames(StreamEncode& run, std::unique_lock<std::mutex>& hold, uint64_t frames)
{
    for (;;) {
        if (run.stop)
            return 0;
        uint64_t there = availableFrames(run);
        if (there >= frames)
            return frames;
        if (run.decoderEnded)
            return there;
        // The decoder writes a file, which has no signal of its own: look again soon.
        run.changed.wait_for(hold, std::chrono::milliseconds(20));
    }
}

// Brings `frames` source frames to 44.1 kHz 16-bit stereo and feeds them to the
// segment's stream: more than two channels mixed down, then the resampler unless the
// rate and width are the MP3's already.
bool convertAndFeed(StreamEncode& run, Segment& segment, const WAVEFORMATEX& format, const StereoMix* mix,
                    const uint8_t* bytes, uint32_t frames, std::vector<int16_t>& samples, std::vector<int16_t>& stereo)
{
    WAVEFORMATEX source = format;
    const uint8_t* data = bytes;
    if (mix) {
        samples.resize(static_cast<size_t>(frames) * format.nChannels);
        // The WAV's little-endian samples are the machine's own here.
        memcpy(samples.data(), bytes, samples.size() * 2);
        stereo.resize(static_cast<size_t>(frames) * 2);
        MixToStereo(*mix, samples.data(), frames, stereo.data());
        data = reinterpret_cast<const uint8_t*>(stereo.data());
        source.nChannels = 2;
        source.nBlockAlign = 4;
        source.nAvgBytesPerSec = source.nSamplesPerSec * 4;
    }
    if (isDirect(format)) {
        if (!mix) {
            samples.resize(static_cast<size_t>(frames) * 2);
            memcpy(samples.data(), bytes, samples.size() * 2);
            data = reinterpret_cast<const uint8_t*>(samples.data());
        }
        return feed(run, segment, reinterpret_cast<const int16_t*>(data), static_cast<size_t>(frames) * 2);
    }
    // What the encoder takes: 44.1 kHz 16-bit stereo PCM.
    const WAVEFORMATEX target = {1, 2, kTargetRate, kTargetRate * 4, 4, 16, 0};
    AudioBuffer input = {const_cast<uint8_t*>(data), frames * source.nBlockAlign, source.nBlockAlign};
    AudioBuffer resampled = {nullptr, 0, 0};
    {
        std::lock_guard<std::mutex> one(run.resampleLock);
        run.request.binding->ResampleAudioBuffer(&input, &resampled, &source, &target, &segment.bend, 1.0, 1.0);
    }
    // Fewer than two frames give nothing, by the resampler's rule; no failure.
    if (!resampled.data && frames >= 2) {
        segment.failure = "Not enough memory to resample the decoded audio";
        return false;
    }
    const bool good = feed(run, segment, reinterpret_cast<const int16_t*>(resampled.data), resampled.size / 2);
    free(resampled.data);
    return good;
}

// Encodes the segment's stream, which starts at grid frame segment.streamStart and
// ends kPostrollFrames past segment.endFrame (or at the audio's end, which is learnt
// while reading, for an open segment), and flushes it. The end is looked at again
// before every piece: another stream may split an open segment meanwhile.
void encodeSegment(StreamEncode& run, Segment& segment)
{
    const StreamEncodeRequest& request = run.request;
    WAVEFORMATEX format;
    uint64_t dataOffset;
    uint32_t channelMask;
    {
        std::lock_guard<std::mutex> hold(run.lock);
        format = run.layout.format;
        dataOffset = run.layout.dataOffset;
        channelMask = run.layout.channelMask;
    }
    const uint32_t frameBytes = format.nBlockAlign;
    if (!isDirect(format) && !request.binding) {
        segment.failure = "tonekit.so's resampler is needed for audio at " + std::to_string(format.nSamplesPerSec) +
                          " Hz and was not given";
        return;
    }
    StereoMix mix;
    if (format.nChannels > 2)
        mix = StereoMixFor(format.nChannels, channelMask);
    const uint64_t from = StartOfStream(format, segment.streamStart * kFrameSamples, segment.bend);

    FILE* source = fopen(request.wavPath.c_str(), "rb");
    if (!source) {
        segment.failure = "Cannot read the decoded audio: " + std::string(strerror(errno));
        return;
    }
    // Whole frames of every layout: 18 channels of 16 bits are 36 bytes.
    const uint32_t pieceFrames = kPieceBytes / frameBytes;
    std::vector<uint8_t> piece((pieceFrames + 1) * static_cast<size_t>(frameBytes));
    std::vector<int16_t> samples;
    std::vector<int16_t> stereo;
    bool good = fseeko(source, static_cast<off_t>(dataOffset + from * frameBytes), SEEK_SET) == 0;
    if (!good)
        segment.failure = "Cannot read the decoded audio: " + std::string(strerror(errno));
    uint64_t at = from;
    while (good) {
        uint64_t there;
        // The audio goes on past the segment's last frame once the source holds
        // `beyondEnd` frames: the next segment exists (the same rule decides that in
        // encoderThread).
        uint64_t beyondEnd;
        {
            std::unique_lock<std::mutex> hold(run.lock);
            const uint64_t endFrame = segment.endFrame.load();
            const uint64_t to =
                endFrame == kOpen ? kOpen : SourceFramesThrough(format, (endFrame + kPostrollFrames) * kFrameSamples);
            if (at >= to)
                break;
            beyondEnd = endFrame == kOpen ? kOpen : SourceFramesThrough(format, endFrame * kFrameSamples + 1);
            // Pieces end where a one-stream reading's end, on multiples of pieceFrames
            // from the source's start, and never leave one frame alone: the resampler
            // gives nothing for a lone frame and does not move on past it.
            uint64_t pieceEnd = (at / pieceFrames + 1) * pieceFrames;
            if (pieceEnd - at < 2)
                pieceEnd += pieceFrames;
            const uint64_t want = (to < pieceEnd ? to : pieceEnd) - at;
            // A split put while this waits lies past what it reads now.
            segment.readTo = at + want;
            there = waitForFrames(run, hold, at + want);
        }
        if (run.stop) {
            good = false;
            break;
        }
        if (there <= at) {
            // The audio ends here: inside this segment, unless it ends in the frames
            // encoded past the segment's end, which the next segment keeps.
            if (segment.last != 0)
                segment.last = 1;
            break;
        }
        uint32_t frames = static_cast<uint32_t>(there - at);
        size_t got = fread(piece.data(), frameBytes, frames, source);
        if (got != frames) {
            segment.failure = "The decoded audio ended early: " +
                              std::string(ferror(source) ? strerror(errno) : "the file is shorter than it was");
            good = false;
            break;
        }
        if (at + frames >= beyondEnd)
            segment.last = 0;
        good = convertAndFeed(run, segment, format, format.nChannels > 2 ? &mix : nullptr, piece.data(), frames,
                              samples, stereo);
        at += frames;
        run.consumed.fetch_add(frames, std::memory_order_relaxed);
    }
    fclose(source);
    if (segment.last < 0)
        segment.last = segment.endFrame.load() == kOpen ? 1 : 0;
    if (good && !segment.pending.empty())
        good = encodeSamples(run, segment, segment.pending.data(), static_cast<uint32_t>(segment.pending.size()));
    if (good) {
        uint32_t made = 0;
        if (run.module.beDeinitStream(segment.stream, segment.mp3, &made) != BE_ERR_SUCCESSFUL ||
            made > segment.mp3Size) {
            segment.failure = "The MP3 encoder failed at the end";
        } else if (takeOutput(segment, made) && !segment.carry.empty()) {
            segment.failure = "The MP3 encoder ended in the middle of a frame";
        }
    }
}

void releaseSegment(const EncoderModule& module, Segment& segment)
{
    if (segment.stream)
        module.beCloseStream(segment.stream);
    segment.stream = nullptr;
    free(segment.mp3);
    segment.mp3 = nullptr;
    std::vector<uint8_t>().swap(segment.carry);
    std::vector<int16_t>().swap(segment.pending);
}

// Appends the whole of `path` to `to`.
bool appendFile(const std::string& path, FILE* to)
{
    FILE* from = fopen(path.c_str(), "rb");
    if (!from)
        return false;
    std::vector<uint8_t> buffer(kPieceBytes);
    bool good = true;
    for (size_t got; good && (got = fread(buffer.data(), 1, buffer.size(), from)) > 0;)
        good = fwrite(buffer.data(), 1, got, to) == got;
    good = good && !ferror(from);
    fclose(from);
    return good;
}

// Under `run.lock`: appends the finished segments that follow the joined ones, in
// order, removing their scratch files. False when that fails (the reason in the
// segment).
bool joinFinished(StreamEncode& run)
{
    while (run.joined < run.segments.size() && run.segments[run.joined].done) {
        Segment& segment = run.segments[run.joined];
        if (run.joined == 0) {
            run.part = fopen(run.partPath.c_str(), "ab");
            if (!run.part) {
                segment.failure = "Cannot write " + run.partPath + ": " + strerror(errno);
                return false;
            }
        } else if (segment.exists) {
            if (!appendFile(segment.outPath, run.part)) {
                segment.failure = "Cannot join the pieces of " + run.request.outputPath + ": " + strerror(errno);
                return false;
            }
            remove(segment.outPath.c_str());
        }
        ++run.joined;
    }
    return true;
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

// Under `run.lock`: the grid frames where the segment claimed now starts and ends
// (kOpen: at the audio's end), splitting the open segment first when there is one.
// Started on one stream, a file is one open segment; started on several (or once the
// open one is split), it is cut into kSegmentFrames frames each.
void nextRange(StreamEncode& run, uint64_t& firstFrame, uint64_t& endFrame)
{
    if (run.segments.empty()) {
        firstFrame = 0;
        endFrame = streamsAllowed(run) > 1 ? kSegmentFrames : kOpen;
        return;
    }
    // While a segment is open it is the only one.
    Segment& last = run.segments.back();
    if (last.endFrame.load() == kOpen) {
        // Split where the open segment cannot have read yet: two grid frames past the
        // output its reading reaches before it looks at its end again.
        const uint64_t reached = last.readTo * kTargetRate / run.layout.format.nSamplesPerSec;
        last.endFrame = reached / kFrameSamples + 2;
    }
    firstFrame = last.endFrame.load();
    endFrame = firstFrame + kSegmentFrames;
}

// One encoder thread: takes the next segment, whenever the streams allowed leave it
// room, until the audio has none left.
void encoderThread(StreamEncode* runAddress)
{
    StreamEncode& run = *runAddress;
    std::unique_lock<std::mutex> hold(run.lock);
    for (;;) {
        while (!run.layoutKnown && !run.stop && !run.decoderEnded) {
            run.layoutKnown = parseWav(run.request.wavPath, run.layout, true);
            if (run.layoutKnown)
                break;
            run.changed.wait_for(hold, std::chrono::milliseconds(20));
        }
        if (run.stop || !run.layoutKnown || run.allClaimed)
            break;
        if (run.encoding >= streamsAllowed(run)) {
            // The allowance is changed by another process, which cannot signal here.
            run.changed.wait_for(hold, std::chrono::milliseconds(20));
            continue;
        }
        const size_t index = run.segments.size();
        const WAVEFORMATEX format = run.layout.format;
        uint64_t firstFrame = 0;
        uint64_t endFrame = 0;
        nextRange(run, firstFrame, endFrame);
        // The record is made as the segment is claimed, before any wait, so that two
        // threads never take one segment and the joining keeps the order.
        run.segments.emplace_back();
        Segment& segment = run.segments.back();
        segment.firstFrame = firstFrame;
        segment.endFrame = endFrame;
        segment.streamStart = firstFrame > kPrerollFrames ? firstFrame - kPrerollFrames : 0;
        segment.outPath = index == 0 ? run.partPath : run.request.scratchPrefix + ".seg" + std::to_string(index);
        ++run.encoding;
        if (static_cast<int>(run.threads.size()) < run.request.streams && !run.stop) {
            // The next stream's thread, waiting for its segment or its allowance.
            ++run.running;
            run.threads.emplace_back(encoderThread, &run);
        }
        // A segment after the first exists only when audio reaches past its start.
        const uint64_t reaching = SourceFramesThrough(format, firstFrame * kFrameSamples + 1);
        if (index > 0 && waitForFrames(run, hold, reaching) < reaching) {
            --run.encoding;
            segment.exists = false;
            segment.done = true;
            run.allClaimed = true;
            if (!run.stop)
                joinFinished(run);
            break;
        }
        if (run.stop)
            break;
        hold.unlock();

        segment.out = fopen(segment.outPath.c_str(), index == 0 ? "ab" : "wb");
        if (!segment.out) {
            segment.failure = "Cannot write " + segment.outPath + ": " + strerror(errno);
        } else if (!openStream(run, segment)) {
            segment.failure = "The MP3 encoder could not start";
        } else {
            encodeSegment(run, segment);
        }
        if (segment.out && fclose(segment.out) != 0 && segment.failure.empty())
            segment.failure = "Cannot write " + segment.outPath + ": " + strerror(errno);
        segment.out = nullptr;
        releaseSegment(run.module, segment);

        hold.lock();
        --run.encoding;
        segment.done = true;
        if (segment.endFrame.load() == kOpen)
            run.allClaimed = true;  // it went to the audio's end
        run.changed.notify_all();   // its stream is free for a waiting thread
        if (segment.failure.empty() && !run.stop)
            joinFinished(run);
        if (!segment.failure.empty())
            run.stop = true;
        if (run.stop)
            break;
    }
    --run.running;
    run.changed.notify_all();
}

// Ends the threads and removes every file of the encoding but a renamed MP3.
void endRun(StreamEncode* run)
{
    {
        std::lock_guard<std::mutex> hold(run->lock);
        run->stop = true;
        run->changed.notify_all();
    }
    for (std::thread& thread : run->threads)
        if (thread.joinable())
            thread.join();
    if (run->part)
        fclose(run->part);
    run->part = nullptr;
    for (size_t k = 1; k < run->segments.size(); ++k)
        remove(run->segments[k].outPath.c_str());
    if (!run->partPath.empty())
        EndPartFile(run->partFile, PartEnd::Failed);
    CloseEncoderModule(run->module);
    delete run;
}

bool parseWav(const std::string& path, DecodedWav& wav, bool growing)
{
    wav = DecodedWav{};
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
    wav.format.wFormatTag = 1;
    wav.format.nChannels = layout.channels;
    wav.format.nSamplesPerSec = layout.sampleRate;
    wav.format.nAvgBytesPerSec = layout.sampleRate * layout.blockAlign;
    wav.format.nBlockAlign = layout.blockAlign;
    wav.format.wBitsPerSample = layout.bitsPerSample;
    wav.channelMask = layout.channelMask;
    wav.dataOffset = layout.dataOffset;
    const uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
    // Past 4 GiB the declared size has wrapped: the file's end is the data's end.
    // While the decoder writes, the header's size is not filled in yet (0).
    const uint64_t bytes = (growing && layout.dataBytes == 0) || present > 0xFFFFFFFFull ? present : layout.dataBytes;
    wav.dataBytes = bytes - bytes % layout.blockAlign;
    return true;
}

}  // namespace

uint64_t SourceFramesThrough(const WAVEFORMATEX& format, uint64_t outputFrames)
{
    if (outputFrames == 0)
        return 0;
    if (outputFrames == UINT64_MAX)
        return UINT64_MAX;
    return (outputFrames - 1) * format.nSamplesPerSec / kTargetRate + 1;
}

uint64_t StartOfStream(const WAVEFORMATEX& format, uint64_t first, PitchBendState& bend)
{
    bend = PitchBendState{0.0, 0.0, 0.0, 0.0};
    const uint64_t rate = format.nSamplesPerSec;
    if (rate == kTargetRate)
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

bool ReadDecodedWav(const std::string& path, DecodedWav& wav)
{
    return parseWav(path, wav, false);
}

StreamEncode* StartStreamEncode(const StreamEncodeRequest& request, std::string* error)
{
    auto* run = new StreamEncode;
    run->request = request;
    if (!OpenEncoderModule(run->module, request.encoderFolder, error)) {
        delete run;
        return nullptr;
    }
    // The MP3 is written the way every MP3 is: into a part file, renamed when complete.
    const int partError = OpenPartFile(request.outputPath, run->partFile);
    if (partError != 0 || ClosePartFile(run->partFile) != 0) {
        if (error)
            *error = "Cannot write " + request.outputPath + ": " + strerror(partError ? partError : errno);
        if (partError == 0)
            EndPartFile(run->partFile, PartEnd::Failed);
        endRun(run);
        return nullptr;
    }
    run->partPath = run->partFile.path;
    // One thread to begin with; each one that claims a segment starts the next while
    // there may be more, so at most one waits for an allowance at any time.
    std::lock_guard<std::mutex> hold(run->lock);
    run->running = 1;
    run->threads.emplace_back(encoderThread, run);
    return run;
}

StreamEncodeResult FinishStreamEncode(StreamEncode* run, const DecodedWav& wav)
{
    StreamEncodeResult result;
    std::unique_lock<std::mutex> hold(run->lock);
    run->layout = wav;
    run->layoutKnown = true;
    run->decoderEnded = true;
    run->changed.notify_all();
    const uint64_t total = wav.format.nBlockAlign ? wav.dataBytes / wav.format.nBlockAlign : 0;
    // The progress function belongs to this thread: it is asked from here while the
    // segments run.
    while (!run->changed.wait_for(hold, std::chrono::milliseconds(100), [&] { return run->running == 0; })) {
        if (!run->request.progress)
            continue;
        const int32_t percent = percentRead(static_cast<double>(run->consumed.load()), static_cast<double>(total));
        hold.unlock();
        bool goOn = run->request.progress(percent) != 0;
        hold.lock();
        if (!goOn) {
            result.stopped = true;
            run->stop = true;
            run->changed.notify_all();
        }
    }
    hold.unlock();
    for (std::thread& thread : run->threads)
        thread.join();
    run->threads.clear();
    for (const Segment& segment : run->segments)
        if (!segment.failure.empty() && result.reason.empty())
            result.reason = segment.failure + " (" + run->request.outputPath + ")";
    // A part file that is gone (its folder removed, say) explains any failure to write.
    std::error_code gone;
    if (!result.reason.empty() && !run->partPath.empty() &&
        !std::filesystem::exists(std::filesystem::symlink_status(run->partPath, gone)))
        result.reason = EncoderFailureReason(run->request.outputPath, ENOENT);
    if (result.reason.empty() && !result.stopped && run->joined != run->segments.size())
        result.reason = "The MP3 encoder did not finish " + run->request.outputPath;
    if (result.reason.empty() && !result.stopped && run->request.progress && run->request.progress(100) == 0)
        result.stopped = true;
    if (result.reason.empty() && !result.stopped) {
        FILE* part = run->part;
        run->part = nullptr;
        if (!part || fclose(part) != 0) {
            result.reason = "Cannot write " + run->partPath + ": " + strerror(errno);
        } else {
            const int ended = EndPartFile(run->partFile, PartEnd::Complete);
            run->partPath.clear();  // the MP3 now, or removed by EndPartFile
            if (ended != 0)
                result.reason = EncoderFailureReason(run->request.outputPath, ended);
        }
    }
    result.converted = result.reason.empty() && !result.stopped;
    for (const Segment& segment : run->segments)
        result.segments += segment.exists ? 1 : 0;
    endRun(run);
    return result;
}

int32_t StreamEncodePercent(StreamEncode* run, double expectedSeconds)
{
    std::lock_guard<std::mutex> hold(run->lock);
    if (!run->layoutKnown)
        return 0;
    return percentRead(static_cast<double>(run->consumed.load()), expectedSeconds * run->layout.format.nSamplesPerSec);
}

void AbandonStreamEncode(StreamEncode* run)
{
    if (run)
        endRun(run);
}

StreamEncodeResult EncodeDecodedWav(const StreamEncodeRequest& request)
{
    StreamEncodeResult result;
    DecodedWav wav;
    if (!ReadDecodedWav(request.wavPath, wav)) {
        result.reason = "The decoded audio of " + request.outputPath + " is not a WAV the encoder takes";
        return result;
    }
    StreamEncode* run = StartStreamEncode(request, &result.reason);
    if (!run)
        return result;
    return FinishStreamEncode(run, wav);
}
