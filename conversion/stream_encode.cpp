#include "conversion/stream_encode.h"

#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <system_error>

#include "conversion/encoder_module.h"
#include "conversion/lame_tag.h"
#include "conversion/stream_encode_run.h"

namespace {

bool readLayout(const std::string& path, WavLayout& wav, bool growing);

// Where the request's audio lies in the WAV at `wavRate`: the stated audio, or the
// stretch of it the request asks for.
SourceTrim trimOf(const StreamEncodeRequest& request, uint32_t wavRate)
{
    const SourceTrim whole = TrimFor(request.timing, wavRate);
    if (request.rangeStart <= 0 && request.rangeEnd < 0)
        return whole;
    return PartOfTrim(whole, wavRate, request.rangeStart, request.rangeEnd);
}

// A percentage of the encoding as the part of the whole the request says it is.
int32_t mapped(const StreamEncodeRequest& request, int32_t percent)
{
    return request.progressFrom + (request.progressTo - request.progressFrom) * percent / 100;
}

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

}  // namespace

// Under `run.lock` (released while it waits): waits until `frames` source frames of
// the audio are there, the decoder has ended or a stop came; returns how many are.
uint64_t WaitForFrames(StreamEncode& run, std::unique_lock<std::mutex>& hold, uint64_t frames)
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
bool AudioBeyond(StreamEncode& run, std::unique_lock<std::mutex>& hold, uint64_t outputFrames)
{
    const uint64_t needed = SourceFramesThrough(run.format, outputFrames + 1);
    return WaitForFrames(run, hold, needed) >= needed && !run.stop;
}

namespace {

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
    run.format = FormatOf(layout);
    run.trim = trimOf(run.request, layout.sampleRate);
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
        if (index > 0 && !AudioBeyond(run, hold, (segment.firstFrame + kPostrollFrames) * kFrameSamples)) {
            --run.encoding;
            segment.state = SegmentState::Absent;
            run.allClaimed = true;
            run.changed.notify_all();
            JoinSegments(run, hold, false);
            break;
        }
        hold.unlock();
        EncodeSegment(run, segment);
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
        JoinSegments(run, hold, false);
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
    if (IsDirect(format))
        return outputFrames;
    return (outputFrames - 1) * format.nSamplesPerSec / kTargetRate + 1;
}

uint64_t OutputFramesOf(const WAVEFORMATEX& format, uint64_t sourceFrames)
{
    if (IsDirect(format))
        return sourceFrames;
    // Source frame j lies at output position (j + 1) x 44100 / rate, and every output
    // frame before the last source frame's position is made.
    return (sourceFrames * kTargetRate + format.nSamplesPerSec - 1) / format.nSamplesPerSec;
}

uint64_t StartOfStream(const WAVEFORMATEX& format, uint64_t first, PitchBendState& bend)
{
    bend = PitchBendState{0.0, 0.0, 0.0, 0.0};
    const uint64_t rate = format.nSamplesPerSec;
    if (IsDirect(format))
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
    run->format = FormatOf(wav);
    run->trim = trimOf(run->request, wav.sampleRate);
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
        const bool goOn = run->request.progress(mapped(run->request, percent)) != 0;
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
        JoinSegments(*run, hold, true);
    hold.unlock();

    result.reason = run->failure;
    if (!result.reason.empty() && result.reason.find(run->request.outputName) == std::string::npos)
        result.reason += " (" + run->request.outputName + ")";
    result.segments = run->segmentsUsed;
    result.samples = run->samples;
    result.expectedSamples = OutputFramesOf(run->format, run->audioFrames);
    if (!result.stopped && run->audioFrames == 0)
        result.reason =
            "There is no audio to encode: its container says it lasts no time (" + run->request.outputName + ")";
    if (result.reason.empty() && !run->stop && !run->finished)
        result.reason = "The MP3 encoder did not finish " + run->request.outputName;
    if (result.reason.empty() && !result.stopped && run->request.progress &&
        run->request.progress(mapped(run->request, 100)) == 0) {
        result.stopped = true;  // asked at the very end: nothing is kept then
        run->stop = !run->request.keepStopped;
    }
    const bool wanted = result.reason.empty() && run->finished && run->framesWritten > 0 &&
                        (!result.stopped || run->request.keepStopped);
    if (wanted)
        result.reason = CompleteTag(*run);
    result.loudness = run->measured;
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
    return mapped(run->request,
                  percentRead(static_cast<double>(run->consumed.load()), expectedSeconds * run->layout.sampleRate));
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
