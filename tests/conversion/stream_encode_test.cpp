// brisktune-cli's encoder: the decoded WAV's layout, and an input encoded in segments
// against the same input encoded in one stream, decoded back with libmpg123.
#include "conversion/stream_encode.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/mp3_frames.h"
#include "conversion/tonekit_binding.h"
#include "mp3_decode.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// A signal that keeps the psychoacoustic model busy: three tones whose loudness
// swells and fades, noise, and a click every 0.37 s. Deterministic.
std::vector<int16_t> busySignal(size_t frames)
{
    std::vector<int16_t> samples(frames * 2);
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / 44100.0;
        double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 0.3 * t);
        double tones = 4000 * swell * std::sin(2 * M_PI * 440 * t) + 2500 * std::sin(2 * M_PI * 1250.5 * t) +
                       1500 * (1 - swell) * std::sin(2 * M_PI * 5200 * t);
        for (int channel = 0; channel < 2; ++channel) {
            noise = noise * 1664525u + 1013904223u;
            double value = tones * (channel ? 0.8 : 1.0) + (static_cast<int32_t>(noise >> 16) - 32768) / 16.0;
            if (i % 16317 < 40)
                value += channel ? -9000 : 9000;
            samples[i * 2 + channel] = static_cast<int16_t>(std::lround(value));
        }
    }
    return samples;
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
    testsupport::WavContents sixChannels = plain;
    sixChannels.channels = 6;
    testsupport::WavContents noWave = plain;
    noWave.formType = "AVI ";
    const Case cases[] = {
        {"16-bit stereo", plain, true, 4000},
        {"8-bit mono", mono8, true, 4000},
        {"a data size larger than the file", claimsMore, true, 4000},
        {"a partial last frame", oddTail, true, 4000},
        {"other chunks before the data", extraChunks, true, 4000},
        {"32-bit float", float32, false, 0},
        {"six channels", sixChannels, false, 0},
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

// Segments joined frame for frame: the count of frames and the decoded length of a
// one-stream encoding, and nowhere (joints included) more than 3 dB more error
// against the source, window by window (0.1 s).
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

    const std::string one = dir.file("one stream.mp3");
    StreamEncodeResult oneResult = EncodeDecodedWav(requestFor(wav, one, dir.file("scratch"), 1));
    ASSERT_TRUE(oneResult.converted) << oneResult.reason;
    EXPECT_EQ(oneResult.segments, 1);
    mp3test::DecodedMp3 oneDecoded = mp3test::decodeMp3(one);
    ASSERT_TRUE(oneDecoded.ok) << oneDecoded.error;
    const size_t delay = bestDelay(source, oneDecoded.samples);

    const int segments =
        static_cast<int>((frames + 1151) / 1152 + kSegmentFrames - 1) / static_cast<int>(kSegmentFrames);
    ASSERT_EQ(segments, 3);
    for (int streams : {2, 5}) {
        SCOPED_TRACE(std::to_string(streams) + " streams");
        const std::string joined = dir.file("joined " + std::to_string(streams) + ".mp3");
        StreamEncodeResult result = EncodeDecodedWav(requestFor(wav, joined, dir.file("scratch"), streams));
        ASSERT_TRUE(result.converted) << result.reason;
        EXPECT_EQ(result.segments, segments);
        EXPECT_EQ(countFrames(joined), countFrames(one));
        mp3test::DecodedMp3 decoded = mp3test::decodeMp3(joined);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.frameCount, oneDecoded.frameCount);
        EXPECT_EQ(decoded.samples.size(), oneDecoded.samples.size());
        EXPECT_TRUE(decoded.sameHeaderEverywhere);

        std::vector<double> oneErrors = windowErrors(source, oneDecoded.samples, delay, 4410);
        std::vector<double> joinedErrors = windowErrors(source, decoded.samples, delay, 4410);
        ASSERT_EQ(oneErrors.size(), joinedErrors.size());
        ASSERT_GE(oneErrors.size(), 500u);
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
        EXPECT_FALSE(fs::exists(dir.file("scratch.seg1"))) << "the scratch files are removed";
    }
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().extension(), entry.path().filename() == "sôurce ä.wav" ? ".wav" : ".mp3")
            << entry.path() << ": no part or scratch file is left";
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

// Layouts other than 44.1 kHz 16-bit stereo go through tonekit's resampler in one stream.
TEST(StreamEncode, OtherLayoutsAreResampledInOneStream)
{
    TonekitBinding binding;
    std::string error;
    ASSERT_EQ(BindLibrary(binding, &error), 1) << error;
    TempDir dir;
    testsupport::WavContents contents;
    contents.sampleRate = 22050;
    contents.channels = 1;
    contents.data = testsupport::pcm16Bytes(busySignal(22050 * 3));  // 132,300 values: 6 s of mono
    const std::string wav = dir.file("mono.wav");
    testsupport::writeWav(wav, contents);
    StreamEncodeRequest request = requestFor(wav, dir.file("mono.mp3"), dir.file("scratch"), 4);
    request.binding = &binding;
    StreamEncodeResult result = EncodeDecodedWav(request);
    ASSERT_TRUE(result.converted) << result.reason;
    EXPECT_EQ(result.segments, 1);
    mp3test::DecodedMp3 decoded = mp3test::decodeMp3(dir.file("mono.mp3"));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.rate, 44100);
    EXPECT_NEAR(static_cast<double>(decoded.frames()) / 44100, 6.0, 0.1);
    ReleaseLibrary(binding);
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
    std::vector<uint8_t> header(whole.begin(), whole.begin() + 44);
    for (size_t at : {4u, 40u})
        header[at] = header[at + 1] = header[at + 2] = header[at + 3] = 0;
    testsupport::writeFile(growing, header);
    std::string error;
    StreamEncode* encode = StartStreamEncode(requestFor(growing, dir.file("followed.mp3"), dir.file("s2"), 3), &error);
    ASSERT_NE(encode, nullptr) << error;
    FILE* file = fopen(growing.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fseek(file, 0, SEEK_END), 0);
    ASSERT_NE(file, nullptr);
    for (size_t at = 44; at < whole.size(); at += 4096) {
        size_t count = std::min<size_t>(4096, whole.size() - at);
        ASSERT_EQ(fwrite(whole.data() + at, 1, count, file), count);
        ASSERT_EQ(fflush(file), 0);
    }
    // The decoder's last step: the header's sizes, written over the first 44 bytes.
    ASSERT_EQ(fseek(file, 0, SEEK_SET), 0);
    ASSERT_EQ(fwrite(whole.data(), 1, 44, file), 44u);
    ASSERT_EQ(fclose(file), 0);
    DecodedWav layout;
    ASSERT_TRUE(ReadDecodedWav(growing, layout));
    StreamEncodeResult followed = FinishStreamEncode(encode, layout);
    ASSERT_TRUE(followed.converted) << followed.reason;
    EXPECT_EQ(followed.segments, 3);
    EXPECT_TRUE(testsupport::readFile(dir.file("followed.mp3")) == testsupport::readFile(dir.file("reference.mp3")));
}
