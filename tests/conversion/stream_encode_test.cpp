// brisktune-cli's encoder: the decoded WAV's layout, and an input encoded in segments
// against the same input encoded in one stream, decoded back with libmpg123.
#include "conversion/stream_encode.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "conversion/decoded_wav.h"
#include "conversion/mp3_frames.h"
#include "conversion/tonekit_binding.h"
#include "mp3_decode.h"
#include "platform/child_process.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// A signal that keeps the psychoacoustic model busy: three tones whose loudness
// swells and fades, noise, and a click every 0.37 s, each channel a little different.
// Deterministic.
std::vector<int16_t> busySignal(size_t frames, double rate = 44100, int channels = 2)
{
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    uint32_t noise = 12345;
    const size_t clickEvery = static_cast<size_t>(rate * 0.37);
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 0.3 * t);
        double tones = 4000 * swell * std::sin(2 * M_PI * 440 * t) + 2500 * std::sin(2 * M_PI * 1250.5 * t) +
                       1500 * (1 - swell) * std::sin(2 * M_PI * 5200 * t);
        for (int channel = 0; channel < channels; ++channel) {
            noise = noise * 1664525u + 1013904223u;
            double value = tones * (1.0 - 0.2 * (channel % 3)) + (static_cast<int32_t>(noise >> 16) - 32768) / 16.0;
            if (i % clickEvery < 40)
                value += channel % 2 ? -9000 : 9000;
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)] =
                static_cast<int16_t>(std::lround(value));
        }
    }
    return samples;
}

// 16-bit stereo at `rate` from `firstFrame` on, resampled to 44.1 kHz by tonekit.so in
// pieces of `pieceFrames` frames (a lone last frame joins the piece before: alone, the
// resampler would skip it), the state carried; `state` is where it starts.
std::vector<int16_t> resampled(const TonekitBinding& binding, const std::vector<int16_t>& stereo, size_t firstFrame,
                               uint32_t rate, PitchBendState state, size_t pieceFrames)
{
    const WAVEFORMATEX from = testsupport::pcmFormat(rate, 16, 2);
    const WAVEFORMATEX to = testsupport::pcmFormat(44100, 16, 2);
    std::vector<int16_t> out;
    for (size_t at = firstFrame; at < stereo.size() / 2;) {
        size_t frames = std::min(pieceFrames, stereo.size() / 2 - at);
        if (stereo.size() / 2 - at - frames == 1)
            ++frames;
        AudioBuffer input = {reinterpret_cast<uint8_t*>(const_cast<int16_t*>(stereo.data() + at * 2)),
                             static_cast<uint32_t>(frames * 4), 4};
        AudioBuffer output = {nullptr, 0, 0};
        binding.ResampleAudioBuffer(&input, &output, &from, &to, &state, 1.0, 1.0);
        const int16_t* values = reinterpret_cast<const int16_t*>(output.data);
        out.insert(out.end(), values, values + output.size / 2);
        free(output.data);
        at += frames;
    }
    return out;
}

StreamEncodeRequest requestFor(const std::string& wav, const std::string& mp3, const std::string& scratch, int streams)
{
    StreamEncodeRequest request;
    request.wavPath = wav;
    request.outputPath = mp3;
    request.encoderFolder = std::string(BRISKTUNE_BIN_DIR) + "/";
    request.scratchPrefix = scratch;
    request.streams = streams;
    return request;
}

// Squared error of `decoded` (delayed by `delay` frames) against `source`, per window.
std::vector<double> windowErrors(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded, size_t delay,
                                 size_t window)
{
    std::vector<double> errors;
    const size_t frames = source.size() / 2;
    for (size_t start = 0; start + window <= frames && (start + window + delay) * 2 <= decoded.size();
         start += window) {
        double sum = 0;
        for (size_t i = start * 2; i < (start + window) * 2; ++i) {
            double d = static_cast<double>(decoded[i + delay * 2]) - source[i];
            sum += d * d;
        }
        errors.push_back(sum);
    }
    return errors;
}

size_t bestDelay(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded)
{
    size_t best = 0;
    double bestError = -1;
    for (size_t delay = 0; delay < 3000; ++delay) {
        double sum = 0;
        for (size_t i = 44100; i < 88200; ++i) {
            double d = static_cast<double>(decoded[(i + delay) * 2]) - source[i * 2];
            sum += d * d;
        }
        if (bestError < 0 || sum < bestError) {
            bestError = sum;
            best = delay;
        }
    }
    return best;
}

size_t countFrames(const std::string& path)
{
    std::vector<uint8_t> bytes = testsupport::readFile(path);
    size_t frames = 0;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        size_t length = Mp3FrameBytes(bytes.data() + at);
        if (length == 0)
            return 0;
        at += length;
        ++frames;
    }
    return frames;
}

}  // namespace

TEST(ReadDecodedWav, TakesPcmLayoutsAndRefusesTheRest)
{
    TempDir dir;
    struct Case {
        const char* what;
        testsupport::WavContents contents;
        bool taken;
        uint64_t dataBytes;
    };
    testsupport::WavContents plain;
    plain.data = testsupport::patternBytes(4000);
    testsupport::WavContents mono8 = plain;
    mono8.channels = 1;
    mono8.bitsPerSample = 8;
    mono8.sampleRate = 8000;
    testsupport::WavContents claimsMore = plain;
    claimsMore.dataDeclaredSize = 100000;  // cut off: only what is there counts
    testsupport::WavContents oddTail = plain;
    oddTail.data = testsupport::patternBytes(4003);  // a partial last frame is left out
    testsupport::WavContents extraChunks = plain;
    extraChunks.betweenFmtAndData.push_back({"LIST", testsupport::patternBytes(13), {}, true});
    testsupport::WavContents float32 = plain;
    float32.formatTag = 3;
    float32.bitsPerSample = 32;
    testsupport::WavContents sevenChannels = plain;
    sevenChannels.channels = 7;  // mixed down piece by piece
    testsupport::WavContents nineteenChannels = plain;
    nineteenChannels.channels = 19;
    testsupport::WavContents sixChannels8Bit = plain;
    sixChannels8Bit.channels = 6;
    sixChannels8Bit.bitsPerSample = 8;
    testsupport::WavContents noWave = plain;
    noWave.formType = "AVI ";
    const Case cases[] = {
        {"16-bit stereo", plain, true, 4000},
        {"8-bit mono", mono8, true, 4000},
        {"a data size larger than the file", claimsMore, true, 4000},
        {"a partial last frame", oddTail, true, 4000},
        {"other chunks before the data", extraChunks, true, 4000},
        {"32-bit float", float32, false, 0},
        {"seven channels", sevenChannels, true, 3990},
        {"nineteen channels", nineteenChannels, false, 0},
        {"six channels of 8 bits", sixChannels8Bit, false, 0},
        {"not a WAVE", noWave, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("in.wav");
        testsupport::writeWav(path, c.contents);
        DecodedWav wav;
        EXPECT_EQ(ReadDecodedWav(path, wav), c.taken);
        if (c.taken) {
            EXPECT_EQ(wav.dataBytes, c.dataBytes);
            EXPECT_EQ(wav.format.nChannels, c.contents.channels);
            EXPECT_EQ(wav.format.nSamplesPerSec, c.contents.sampleRate);
        }
    }
    DecodedWav wav;
    EXPECT_FALSE(ReadDecodedWav(dir.file("missing.wav"), wav));
}

// A decoder writing more than 4 GiB wraps the 32-bit data size: the file's end counts.
TEST(ReadDecodedWav, PastFourGibibytesTheFileEndIsTheDataEnd)
{
    TempDir dir;
    std::string path = dir.file("long.wav");
    testsupport::WavContents contents;
    contents.dataDeclaredSize = 1000;  // what 4 GiB + 1,000 bytes wraps to
    testsupport::writeWav(path, contents);
    const uint64_t length = 44 + (uint64_t(1) << 32) + 1000;
    fs::resize_file(path, length);  // sparse: no disk space used
    DecodedWav wav;
    ASSERT_TRUE(ReadDecodedWav(path, wav));
    EXPECT_EQ(wav.dataOffset, 44u);
    EXPECT_EQ(wav.dataBytes, length - 44);
}

namespace {

// Holds the joined MP3 at `joined` to the one-stream MP3 at `one`: the count of
// frames and the decoded length, and nowhere (joints included) more than 3 dB more
// error against `reference` (the source at 44.1 kHz stereo), window by window (0.1 s).
void expectJoinedLikeOneStream(const std::string& joined, const std::string& one, const std::vector<int16_t>& reference,
                               size_t joints)
{
    mp3test::DecodedMp3 oneDecoded = mp3test::decodeMp3(one);
    ASSERT_TRUE(oneDecoded.ok) << oneDecoded.error;
    EXPECT_EQ(oneDecoded.rate, 44100);
    EXPECT_EQ(oneDecoded.channels, 2);
    const size_t delay = bestDelay(reference, oneDecoded.samples);
    // The encoder's delay and its last frame's padding, and no more.
    EXPECT_GE(oneDecoded.frames(), reference.size() / 2 + delay);
    EXPECT_LE(oneDecoded.frames(), reference.size() / 2 + delay + 2 * 1152);

    EXPECT_EQ(countFrames(joined), countFrames(one));
    mp3test::DecodedMp3 decoded = mp3test::decodeMp3(joined);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.frameCount, oneDecoded.frameCount);
    EXPECT_EQ(decoded.samples.size(), oneDecoded.samples.size());
    EXPECT_TRUE(decoded.sameHeaderEverywhere);

    std::vector<double> oneErrors = windowErrors(reference, oneDecoded.samples, delay, 4410);
    std::vector<double> joinedErrors = windowErrors(reference, decoded.samples, delay, 4410);
    ASSERT_EQ(oneErrors.size(), joinedErrors.size());
    ASSERT_GE(oneErrors.size(), joints * 200);
    double worst = -100;
    size_t worstWindow = 0;
    for (size_t w = 0; w < oneErrors.size(); ++w) {
        // One unit of error per sample keeps windows the encoder got almost exact
        // from turning a rounding into decibels.
        const double floor = 4410 * 2;
        double db = 10 * std::log10((joinedErrors[w] + floor) / (oneErrors[w] + floor));
        if (db > worst) {
            worst = db;
            worstWindow = w;
        }
    }
    EXPECT_LE(worst, 3.0) << "window " << worstWindow << " (" << worstWindow * 0.1 << " s)";
}

// Encodes `wav` in one stream and then in segments on each of `streamCounts` streams,
// and holds every joined MP3 to the one-stream one (expectJoinedLikeOneStream).
void expectSegmentsJoinLikeOneStream(const TempDir& dir, const std::string& wav, const std::vector<int16_t>& reference,
                                     const TonekitBinding* binding, std::initializer_list<int> streamCounts,
                                     int segments)
{
    const std::string one = dir.file("one stream.mp3");
    StreamEncodeRequest oneRequest = requestFor(wav, one, dir.file("scratch"), 1);
    oneRequest.binding = binding;
    StreamEncodeResult oneResult = EncodeDecodedWav(oneRequest);
    ASSERT_TRUE(oneResult.converted) << oneResult.reason;
    EXPECT_EQ(oneResult.segments, 1);

    for (int streams : streamCounts) {
        SCOPED_TRACE(std::to_string(streams) + " streams");
        const std::string joined = dir.file("joined " + std::to_string(streams) + ".mp3");
        StreamEncodeRequest request = requestFor(wav, joined, dir.file("scratch"), streams);
        request.binding = binding;
        StreamEncodeResult result = EncodeDecodedWav(request);
        ASSERT_TRUE(result.converted) << result.reason;
        EXPECT_EQ(result.segments, segments);
        expectJoinedLikeOneStream(joined, one, reference, static_cast<size_t>(segments - 1));
        EXPECT_FALSE(fs::exists(dir.file("scratch.seg1"))) << "the scratch files are removed";
    }
}

// Writes the WAV `whole` at `path` the way faad does: first a header whose two sizes
// are 0, then the samples as they come (append), and at the end the real header over
// the first 44 bytes (finish, which gives the layout the decoder's end makes known).
class DecoderLikeWriter {
public:
    DecoderLikeWriter(const std::string& path, const std::vector<uint8_t>& whole) : path_(path), whole_(whole)
    {
        std::vector<uint8_t> header(whole.begin(), whole.begin() + 44);
        for (size_t at : {4u, 40u})
            header[at] = header[at + 1] = header[at + 2] = header[at + 3] = 0;
        testsupport::writeFile(path, header);
        file_ = fopen(path.c_str(), "ab");
        EXPECT_NE(file_, nullptr);
    }
    ~DecoderLikeWriter()
    {
        if (file_)
            fclose(file_);
    }
    // Bytes [from, to) of the whole file, flushed.
    void append(size_t from, size_t to)
    {
        ASSERT_NE(file_, nullptr);
        ASSERT_EQ(fwrite(whole_.data() + from, 1, to - from, file_), to - from);
        ASSERT_EQ(fflush(file_), 0);
    }
    DecodedWav finish()
    {
        DecodedWav layout;
        EXPECT_EQ(fclose(file_), 0);
        file_ = nullptr;
        FILE* header = fopen(path_.c_str(), "r+b");
        EXPECT_NE(header, nullptr);
        if (!header)
            return layout;
        EXPECT_EQ(fwrite(whole_.data(), 1, 44, header), 44u);
        EXPECT_EQ(fclose(header), 0);
        EXPECT_TRUE(ReadDecodedWav(path_, layout));
        return layout;
    }

private:
    std::string path_;
    const std::vector<uint8_t>& whole_;
    FILE* file_ = nullptr;
};

}  // namespace

// Segments joined frame for frame into what one stream makes of 44.1 kHz stereo, the
// layout the encoder takes as it is.
TEST(StreamEncode, SegmentsJoinIntoWhatOneStreamMakes)
{
    TempDir dir;
    // Three segments (the last one short), and not a whole number of MP3 frames.
    const size_t frames = 44100 * 50 + 777;
    const std::vector<int16_t> source = busySignal(frames);
    testsupport::WavContents contents;
    contents.data = testsupport::pcm16Bytes(source);
    const std::string wav = dir.file("sôurce ä.wav");
    testsupport::writeWav(wav, contents);
    const int segments =
        static_cast<int>((frames + 1151) / 1152 + kSegmentFrames - 1) / static_cast<int>(kSegmentFrames);
    ASSERT_EQ(segments, 3);
    expectSegmentsJoinLikeOneStream(dir, wav, source, nullptr, {2, 5}, segments);
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().extension(), entry.path().filename() == "sôurce ä.wav" ? ".wav" : ".mp3")
            << entry.path() << ": no part or scratch file is left";
}

// Audio that ends at a joint, or just past it inside the frames a segment encodes
// past its end: the segment before must keep none of them, and the joined MP3 has the
// one-stream frame count still.
TEST(StreamEncode, AudioEndingAtOrJustPastAJointJoinsExactly)
{
    const size_t joint = kSegmentFrames * 1152;
    for (size_t frames : {joint, joint + 1, joint + 1152 + 500, joint + (kPostrollFrames - 1) * 1152,
                          joint + kPostrollFrames * 1152 + 1}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        TempDir dir;
        testsupport::WavContents contents;
        contents.data = testsupport::pcm16Bytes(busySignal(frames));
        const std::string wav = dir.file("in.wav");
        testsupport::writeWav(wav, contents);
        StreamEncodeResult one = EncodeDecodedWav(requestFor(wav, dir.file("one.mp3"), dir.file("scratch"), 1));
        ASSERT_TRUE(one.converted) << one.reason;
        StreamEncodeResult joined = EncodeDecodedWav(requestFor(wav, dir.file("two.mp3"), dir.file("scratch"), 2));
        ASSERT_TRUE(joined.converted) << joined.reason;
        EXPECT_EQ(joined.segments, frames > joint ? 2 : 1);
        EXPECT_EQ(countFrames(dir.file("two.mp3")), countFrames(dir.file("one.mp3")));
    }
}

// Every other layout faad writes is cut into segments too, and joins as well: the
// resampler of each segment starts where a one-stream resampling is at that sample,
// and more than two channels are mixed down piece by piece.
TEST(StreamEncode, OtherRatesAndChannelCountsJoinLikeOneStream)
{
    TonekitBinding binding;
    std::string error;
    ASSERT_EQ(BindLibrary(binding, &error), 1) << error;
    struct Case {
        uint32_t rate;
        uint16_t channels;
    };
    // A video's rate, a high-resolution rate, low-rate mono, and 6.1 at a video's rate.
    for (const Case& c : {Case{48000, 2}, Case{96000, 2}, Case{22050, 1}, Case{48000, 7}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        TempDir dir;
        // 42 s: three segments at 44.1 kHz, the last one short.
        const size_t frames = c.rate * 42 + 555;
        const std::vector<int16_t> source = busySignal(frames, c.rate, c.channels);
        testsupport::WavContents contents;
        contents.sampleRate = c.rate;
        contents.channels = c.channels;
        contents.data = testsupport::pcm16Bytes(source);
        const std::string wav = dir.file("in.wav");
        testsupport::writeWav(wav, contents);

        // The reference: the whole source mixed down and resampled in one piece.
        std::vector<int16_t> stereo(frames * 2);
        if (c.channels > 2) {
            MixToStereo(StereoMixFor(c.channels, 0), source.data(), frames, stereo.data());
        } else if (c.channels == 1) {
            for (size_t i = 0; i < frames; ++i)
                stereo[2 * i] = stereo[2 * i + 1] = source[i];
        } else {
            stereo = source;
        }
        const std::vector<int16_t> reference = resampled(binding, stereo, 0, c.rate, PitchBendState{}, frames);
        expectSegmentsJoinLikeOneStream(dir, wav, reference, &binding, {3}, 3);
    }
    ReleaseLibrary(binding);
}

// A stream started midway gives, sample for sample, what resampling the whole gives
// from that sample on (within the resampler's one unit of rounding), and to the end
// of the whole: the state is computed, not carried.
TEST(StreamEncode, AResamplingStartedMidwayMatchesTheWhole)
{
    TonekitBinding binding;
    std::string error;
    ASSERT_EQ(BindLibrary(binding, &error), 1) << error;
    for (uint32_t rate : {8000u, 22050u, 32000u, 44100u, 48000u, 88200u, 96000u}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const size_t frames = rate * 3 + 17;
        const std::vector<int16_t> source = busySignal(frames, rate, 2);
        const std::vector<int16_t> whole = resampled(binding, source, 0, rate, PitchBendState{}, 4096);
        const WAVEFORMATEX format = testsupport::pcmFormat(rate, 16, 2);
        // The whole's length is what SourceFramesThrough promises.
        const size_t wholeFrames = whole.size() / 2;
        EXPECT_LE(SourceFramesThrough(format, wholeFrames), frames);
        EXPECT_GT(SourceFramesThrough(format, wholeFrames + 1), frames);
        for (uint64_t first : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(1152), uint64_t(1152 * 37),
                               uint64_t(wholeFrames - 1000)}) {
            SCOPED_TRACE("from output frame " + std::to_string(first));
            PitchBendState state;
            const uint64_t start = StartOfStream(format, first, state);
            ASSERT_LE(start, first * rate / 44100);
            const std::vector<int16_t> part = resampled(binding, source, start, rate, state, 1000);
            ASSERT_EQ(part.size(), whole.size() - first * 2);
            int worst = 0;
            for (size_t i = 0; i < part.size(); ++i)
                worst = std::max(worst, std::abs(part[i] - whole[first * 2 + i]));
            EXPECT_LE(worst, 1);
        }
    }
    ReleaseLibrary(binding);
}

// A failure leaves an older MP3 as it was and no part file beside it.
TEST(StreamEncode, AFailureLeavesTheOlderMp3AndNoPartFile)
{
    TempDir dir;
    testsupport::WavContents contents;
    contents.data = testsupport::pcm16Bytes(busySignal(44100 * 25));  // two segments
    const std::string wav = dir.file("in.wav");
    testsupport::writeWav(wav, contents);
    const std::string mp3 = dir.file("out.mp3");
    testsupport::writeFile(mp3, {'o', 'l', 'd'});
    StreamEncodeRequest request = requestFor(wav, mp3, dir.file("no such folder/scratch"), 2);
    StreamEncodeResult result = EncodeDecodedWav(request);  // the second segment's scratch file cannot be made
    EXPECT_FALSE(result.converted);
    EXPECT_NE(result.reason.find("no such folder"), std::string::npos) << result.reason;
    EXPECT_EQ(testsupport::readText(mp3), "old");

    // The WAV shrinking under the encoder (its length learnt before) is a failure too.
    DecodedWav layout;
    ASSERT_TRUE(ReadDecodedWav(wav, layout));
    fs::resize_file(wav, 44 + 44100 * 4 * 21);
    StreamEncode* encode = StartStreamEncode(requestFor(wav, mp3, dir.file("scratch"), 2), &result.reason);
    ASSERT_NE(encode, nullptr) << result.reason;
    result = FinishStreamEncode(encode, layout);
    EXPECT_FALSE(result.converted);
    EXPECT_NE(result.reason.find("ended early"), std::string::npos) << result.reason;
    EXPECT_EQ(testsupport::readText(mp3), "old");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names.size(), 2u) << "only in.wav and out.mp3";
}

// Following a WAV while it is written (its header's size still 0, as faad leaves it
// until it ends) gives the same bytes as encoding the finished WAV: the segments lie
// on the same grid whatever the timing.
TEST(StreamEncode, FollowingAGrowingWavGivesTheSameMp3AsTheFinishedOne)
{
    TempDir dir;
    testsupport::WavContents contents;
    contents.data = testsupport::pcm16Bytes(busySignal(44100 * 45 + 100));
    const std::vector<uint8_t> whole = testsupport::makeWav(contents);
    const std::string finished = dir.file("finished.wav");
    testsupport::writeFile(finished, whole);
    StreamEncodeResult reference = EncodeDecodedWav(requestFor(finished, dir.file("reference.mp3"), dir.file("s1"), 3));
    ASSERT_TRUE(reference.converted) << reference.reason;
    ASSERT_EQ(reference.segments, 3);

    const std::string growing = dir.file("growing.wav");
    DecoderLikeWriter decoder(growing, whole);
    std::string error;
    StreamEncode* encode = StartStreamEncode(requestFor(growing, dir.file("followed.mp3"), dir.file("s2"), 3), &error);
    ASSERT_NE(encode, nullptr) << error;
    for (size_t at = 44; at < whole.size(); at += 4096)
        decoder.append(at, std::min<size_t>(at + 4096, whole.size()));
    StreamEncodeResult followed = FinishStreamEncode(encode, decoder.finish());
    ASSERT_TRUE(followed.converted) << followed.reason;
    EXPECT_EQ(followed.segments, 3);
    EXPECT_TRUE(testsupport::readFile(dir.file("followed.mp3")) == testsupport::readFile(dir.file("reference.mp3")));
}

// A file started on one stream that is given more while it encodes (brisktune-cli's
// other workers ran out of files): its open segment is split where its reading has
// not reached yet, the rest is cut into segments, and the MP3 is what one stream
// makes, at the MP3's rate and at a video's.
TEST(StreamEncode, MoreStreamsGivenMidwaySplitTheFileAndJoinLikeOneStream)
{
    TonekitBinding binding;
    std::string error;
    ASSERT_EQ(BindLibrary(binding, &error), 1) << error;
    for (uint32_t rate : {44100u, 48000u}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        TempDir dir;
        const size_t frames = rate * 50 + 321;
        const std::vector<int16_t> source = busySignal(frames, rate, 2);
        testsupport::WavContents contents;
        contents.sampleRate = rate;
        contents.data = testsupport::pcm16Bytes(source);
        const std::vector<uint8_t> whole = testsupport::makeWav(contents);
        const std::string finished = dir.file("finished.wav");
        testsupport::writeFile(finished, whole);
        StreamEncodeRequest oneRequest = requestFor(finished, dir.file("one.mp3"), dir.file("s1"), 1);
        oneRequest.binding = &binding;
        StreamEncodeResult one = EncodeDecodedWav(oneRequest);
        ASSERT_TRUE(one.converted) << one.reason;

        const std::string growing = dir.file("growing.wav");
        DecoderLikeWriter decoder(growing, whole);
        std::atomic<int> allowed{1};
        StreamEncodeRequest request = requestFor(growing, dir.file("followed.mp3"), dir.file("s2"), 8);
        request.binding = &binding;
        request.streamsNow = &allowed;
        StreamEncode* encode = StartStreamEncode(request, &error);
        ASSERT_NE(encode, nullptr) << error;
        const size_t second = rate * 4;
        decoder.append(44, 44 + 30 * second);
        // Once the one stream has written MP3 frames (into the part file beside the
        // output), it is given three.
        auto partFileSize = [&]() -> uintmax_t {
            for (const auto& entry : fs::directory_iterator(dir.path))
                if (entry.path().extension() == ".part")
                    return entry.file_size();
            return 0;
        };
        for (int i = 0; i < 1000 && partFileSize() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(partFileSize(), 0u);
        // Eight streams at most, one allowed: one thread encodes and one waits for
        // more, not seven.
        EXPECT_EQ(platform::child::threadCount(), 3);
        allowed = 3;
        // The rest arrives as a decoder writes it, a second of audio at a time.
        for (size_t at = 44 + 30 * second; at < whole.size(); at += second) {
            decoder.append(at, std::min(whole.size(), at + second));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        StreamEncodeResult followed = FinishStreamEncode(encode, decoder.finish());
        ASSERT_TRUE(followed.converted) << followed.reason;
        EXPECT_GE(followed.segments, 2);

        const std::vector<int16_t> reference = resampled(binding, source, 0, rate, PitchBendState{}, frames);
        expectJoinedLikeOneStream(dir.file("followed.mp3"), dir.file("one.mp3"), reference, 1);
    }
    ReleaseLibrary(binding);
}
