// One segment of the streaming encoder: its range of the source's audio read from the
// decoder's WAV (silence where the audio starts before faad's first frame), mixed down
// and resampled to 44.1 kHz stereo, and encoded by its own LAME stream.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "conversion/encoder_module.h"
#include "conversion/stream_encode_run.h"
#include "conversion/tonekit_binding.h"

namespace {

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

// Measures the frames fed to the stream that lie in the segment's own stretch of the
// grid, and apart those past it. `first` is the grid position (44.1 kHz frames) of
// samples[0].
bool measure(Segment& segment, uint64_t first, const int16_t* samples, size_t frames)
{
    if (!segment.ownLoudness)
        return true;
    const uint64_t ownFrom = segment.firstFrame * kFrameSamples;
    const uint64_t ownTo = segment.endFrame * kFrameSamples;
    const uint64_t end = first + frames;
    bool good = true;
    if (end > ownFrom && first < ownTo) {
        const uint64_t from = std::max(first, ownFrom), to = std::min(end, ownTo);
        good = segment.ownLoudness->add(samples + (from - first) * 2, static_cast<size_t>(to - from));
    }
    if (end > ownTo) {
        const uint64_t from = std::max(first, ownTo);
        good = segment.pastLoudness->add(samples + (from - first) * 2, static_cast<size_t>(end - from)) && good;
    }
    return good;
}

// Gives `count` 16-bit stereo values to the stream, in whole chunks, up to its limit.
bool feed(const EncoderModule& module, Segment& segment, Encoding& e, const int16_t* samples, size_t count)
{
    const uint64_t room = (e.limit - segment.samplesFed) * 2;
    if (count > room)
        count = static_cast<size_t>(room);
    if (!measure(segment, segment.streamStart * kFrameSamples + segment.samplesFed, samples, count / 2))
        return false;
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
    if (IsDirect(run.format)) {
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

}  // namespace

// Encodes the segment's stream, which starts at grid frame segment.streamStart and runs
// to its output limit or the audio's end, and flushes it. A stop asked for with
// keepStopped ends the reading and flushes the stream where it is.
void EncodeSegment(StreamEncode& run, Segment& segment)
{
    segment.samplesFed = 0;
    segment.ownLoudness.reset();
    segment.pastLoudness.reset();
    if (run.request.measureLoudness) {
        segment.ownLoudness = std::make_unique<LoudnessMeter>(run.request.keepLoudnessBlocks);
        segment.pastLoudness = std::make_unique<LoudnessMeter>(run.request.keepLoudnessBlocks);
        if (!segment.ownLoudness->ready() || !segment.pastLoudness->ready()) {
            segment.failure = "Not enough memory to measure the loudness";
            return;
        }
    }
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
    if (!IsDirect(format) && !run.request.binding) {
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
            there = WaitForFrames(run, hold, want + 2);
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
        segment.reachedEnd = !AudioBeyond(run, hold, segment.outputLimit());
        if (run.stop)
            good = false;
        else if (run.stopping && segment.reachedEnd)
            segment.reachedEnd = false, segment.stoppedEarly = true;  // not known: the decoder was ended
    }
    if (good)
        endStream(run, segment, e);
    ReleaseEngineStream(*run.request.encoder, e.stream);
}
