// The engine's encoder: the decoded WAV's layout, and an input encoded in segments
// against the same input encoded by LAME in one stream, decoded back with libmpg123
// (its gapless mode on, so that the Info tag's delay and padding are taken off).
#include "conversion/stream_encode.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "conversion/decoded_wav.h"
#include "conversion/encoder_module.h"
#include "conversion/lame_tag.h"
#include "conversion/mp3_check.h"
#include "conversion/mp3_frames.h"
#include "conversion/mp3_splice.h"
#include "conversion/tonekit_binding.h"
#include "lame_stream.h"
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

StreamEncodeRequest requestFor(const std::string& wav, const std::string& mp3, int streams,
                               const TonekitBinding* binding = nullptr, uint32_t bitrate = 128)
{
    StreamEncodeRequest request;
    request.binding = binding;
    request.encoder = &encoderModule();
    request.wavPath = wav;
    request.mp3Path = mp3;
    request.outputName = mp3;
    request.bitrate = bitrate;
    request.streams = streams;
    request.timing.raw = true;        // the WAV is the audio, as faad writes a raw stream
    testsupport::writeFile(mp3, {});  // the engine writes into a file its caller made
    return request;
}

// SNR in dB, window by window (0.1 s), of `decoded` against `reference` (interleaved
// stereo, the same length); windows of near silence are left out.
std::vector<double> windowSnr(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded)
{
    std::vector<double> snr;
    const size_t window = 4410 * 2;
    for (size_t start = 0; start + window <= reference.size() && start + window <= decoded.size(); start += window) {
        double signal = 0, noise = 0;
        for (size_t i = start; i < start + window; ++i) {
            const double d = static_cast<double>(decoded[i]) - reference[i];
            signal += static_cast<double>(reference[i]) * reference[i];
            noise += d * d;
        }
        if (signal > window * 10.0 * 10.0)
            snr.push_back(10 * std::log10(signal / (noise + 1)));
    }
    return snr;
}

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// Holds the MP3 at `joined`, made in segments, to `one`, LAME's one-stream MP3 of the
// same audio (`reference`: 44.1 kHz stereo): it passes the engine's check, holds as
// many frames, its Info tag says what LAME's says but for what joining changes (the
// bytes and their CRC), both decode to exactly the reference's length without an
// error, and its sound is as good: the mean window SNR within 0.3 dB of LAME's, and
// no window, joints included, more than 3 dB worse.
void expectLikeOneStream(const std::string& joined, const std::string& one, const std::vector<int16_t>& reference,
                         uint32_t kbps)
{
    Mp3Expectation expect;
    expect.kbps = kbps;
    expect.samples = reference.size() / 2;
    EXPECT_EQ(CheckMp3(joined, expect), "");
    EXPECT_EQ(CheckMp3(one, expect), "") << "LAME's own MP3 passes the same check";

    const std::vector<uint8_t> ours = testsupport::readFile(joined);
    const std::vector<uint8_t> lames = testsupport::readFile(one);
    const LameTag ourTag = ReadLameTag(ours.data(), ours.size());
    const LameTag lameTag = ReadLameTag(lames.data(), lames.size());
    ASSERT_TRUE(ourTag.found);
    ASSERT_TRUE(lameTag.found);
    EXPECT_TRUE(ourTag.info);
    EXPECT_EQ(ourTag.flags, lameTag.flags);
    EXPECT_EQ(ourTag.frames, lameTag.frames);
    EXPECT_EQ(ourTag.bytes, ours.size());
    EXPECT_EQ(ourTag.musicLength, ours.size());
    // Each segment's stream lays its padding bytes anew: a byte or so per joint.
    EXPECT_NEAR(static_cast<double>(ourTag.bytes), static_cast<double>(lameTag.bytes), 8.0);
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR(ourTag.toc[i], lameTag.toc[i], 1) << "seek table entry " << i;
    EXPECT_EQ(ourTag.quality, lameTag.quality);
    EXPECT_EQ(ourTag.encoder, lameTag.encoder);
    EXPECT_EQ(ourTag.revisionAndMethod, lameTag.revisionAndMethod);
    EXPECT_EQ(ourTag.lowpass, lameTag.lowpass);
    EXPECT_EQ(ourTag.encodingFlags, lameTag.encodingFlags);
    EXPECT_EQ(ourTag.bitrate, lameTag.bitrate);
    EXPECT_EQ(ourTag.delay, lameTag.delay);
    EXPECT_EQ(ourTag.padding, lameTag.padding);
    EXPECT_EQ(ourTag.misc, lameTag.misc);
    EXPECT_EQ(ourTag.preset, lameTag.preset);
    EXPECT_EQ(ourTag.musicCrc, Crc16(ours.data() + ourTag.frameBytes, ours.size() - ourTag.frameBytes));
    EXPECT_TRUE(ourTag.tagCrcMatches);

    mp3test::DecodedMp3 lameDecoded = mp3test::decodeMp3(one);
    mp3test::DecodedMp3 decoded = mp3test::decodeMp3(joined);
    ASSERT_TRUE(lameDecoded.ok) << lameDecoded.error;
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.rate, 44100);
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_EQ(lameDecoded.samples.size(), reference.size());
    EXPECT_EQ(decoded.samples.size(), reference.size());
    EXPECT_TRUE(decoded.sameHeaderEverywhere);

    const std::vector<double> lameSnr = windowSnr(reference, lameDecoded.samples);
    const std::vector<double> ourSnr = windowSnr(reference, decoded.samples);
    ASSERT_EQ(ourSnr.size(), lameSnr.size());
    ASSERT_GT(ourSnr.size(), 100u);
    EXPECT_GT(mean(ourSnr), mean(lameSnr) - 0.3);
    double worst = -100;
    size_t worstWindow = 0;
    for (size_t w = 0; w < ourSnr.size(); ++w) {
        if (lameSnr[w] - ourSnr[w] > worst) {
            worst = lameSnr[w] - ourSnr[w];
            worstWindow = w;
        }
    }
    EXPECT_LE(worst, 3.0) << "window " << worstWindow << " (" << worstWindow * 0.1 << " s)";
}

std::string wavOf(const TempDir& dir, const std::string& name, const std::vector<int16_t>& samples,
                  uint32_t rate = 44100, uint16_t channels = 2)
{
    testsupport::WavContents contents;
    contents.sampleRate = rate;
    contents.channels = channels;
    contents.data = testsupport::pcm16Bytes(samples);
    const std::string path = dir.file(name);
    testsupport::writeWav(path, contents);
    return path;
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
    WavLayout finish()
    {
        WavLayout layout;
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
        WavLayout wav;
        EXPECT_EQ(ReadDecodedWav(path, wav), c.taken);
        if (c.taken) {
            EXPECT_EQ(wav.dataBytes, c.dataBytes);
            EXPECT_EQ(wav.channels, c.contents.channels);
            EXPECT_EQ(wav.sampleRate, c.contents.sampleRate);
        }
    }
    WavLayout wav;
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
    WavLayout wav;
    ASSERT_TRUE(ReadDecodedWav(path, wav));
    EXPECT_EQ(wav.dataOffset, 44u);
    EXPECT_EQ(wav.dataBytes, length - 44);
}

// Segments joined into an MP3 as good as LAME's own one-stream MP3 at every bitrate of
// the window's four qualities: three segments (the last one short), and not a whole
// number of MP3 frames.
TEST(StreamEncode, SegmentsJoinIntoAnMp3AsGoodAsOneStreamAtEveryBitrate)
{
    TempDir dir;
    const size_t frames = 44100 * 50 + 777;
    const std::vector<int16_t> source = busySignal(frames);
    const std::string wav = wavOf(dir, "sôurce ä.wav", source);
    for (uint32_t kbps : {256u, 128u, 64u, 32u}) {
        SCOPED_TRACE(std::to_string(kbps) + " kbit/s");
        const std::string one = dir.file("one " + std::to_string(kbps) + ".mp3");
        encodeInOneStream(source, kbps, one);
        const std::string joined = dir.file("joined " + std::to_string(kbps) + ".mp3");
        StreamEncodeResult result = EncodeDecodedWav(requestFor(wav, joined, 2, nullptr, kbps));
        ASSERT_TRUE(result.converted) << result.reason;
        EXPECT_EQ(result.segments, 3);
        EXPECT_EQ(result.samples, frames);
        EXPECT_EQ(result.expectedSamples, frames);
        expectLikeOneStream(joined, one, source, kbps);
    }
}

// The MP3's bytes depend on the audio and the settings alone: one, two or three
// streams, or streams given while it encodes, make the same file.
TEST(StreamEncode, TheBytesDoNotDependOnTheNumberOfStreams)
{
    TempDir dir;
    const std::string wav = wavOf(dir, "in.wav", busySignal(44100 * 47 + 5));
    std::vector<std::vector<uint8_t>> made;
    for (int streams : {1, 2, 3}) {
        const std::string mp3 = dir.file(std::to_string(streams) + ".mp3");
        StreamEncodeResult result = EncodeDecodedWav(requestFor(wav, mp3, streams));
        ASSERT_TRUE(result.converted) << result.reason;
        EXPECT_EQ(result.segments, 3);
        made.push_back(testsupport::readFile(mp3));
    }
    EXPECT_TRUE(made[0] == made[1]);
    EXPECT_TRUE(made[0] == made[2]);
}

// Where no frame of the overlap lets two segments join (here: none is looked at, and
// without the longer overlap the file would fail), the earlier segment is encoded
// again with a longer one and joined there: the MP3 is as good as LAME's one-stream
// MP3 and the same whatever the streams. Its frames up to the old end come out as
// they were, so here, where the nominal frame fits, it is the usual MP3 byte for byte.
TEST(StreamEncode, NoJointInTheOverlapEncodesALongerOne)
{
    TempDir dir;
    const size_t frames = 44100 * 50 + 777;
    const std::vector<int16_t> source = busySignal(frames);
    const std::string wav = wavOf(dir, "in.wav", source);
    encodeInOneStream(source, 128, dir.file("one.mp3"));
    std::vector<std::vector<uint8_t>> made;
    for (int streams : {1, 3}) {
        SCOPED_TRACE(std::to_string(streams) + " streams");
        const std::string mp3 = dir.file("joined " + std::to_string(streams) + ".mp3");
        StreamEncodeRequest request = requestFor(wav, mp3, streams);
        request.jointFrames = 0;
        StreamEncodeResult result = EncodeDecodedWav(request);
        ASSERT_TRUE(result.converted) << result.reason;
        EXPECT_EQ(result.segments, 3);
        expectLikeOneStream(mp3, dir.file("one.mp3"), source, 128);
        made.push_back(testsupport::readFile(mp3));
    }
    EXPECT_TRUE(made[0] == made[1]);
    StreamEncodeResult usual = EncodeDecodedWav(requestFor(wav, dir.file("usual.mp3"), 2));
    ASSERT_TRUE(usual.converted) << usual.reason;
    EXPECT_TRUE(testsupport::readFile(dir.file("usual.mp3")) == made[0]);
}

// Audio that ends at a joint, or just past it inside the frames a segment encodes
// past its end: no segment follows then, none keeps frames twice, and the MP3 has the
// one-stream frame count and the audio's exact length.
TEST(StreamEncode, AudioEndingAtOrJustPastAJointJoinsExactly)
{
    const size_t joint = kSegmentFrames * 1152;
    for (size_t frames : {joint, joint + 1, joint + 1152 + 500, joint + (kPostrollFrames - 1) * 1152,
                          joint + kPostrollFrames * 1152, joint + kPostrollFrames * 1152 + 1}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        TempDir dir;
        const std::vector<int16_t> source = busySignal(frames);
        const std::string wav = wavOf(dir, "in.wav", source);
        encodeInOneStream(source, 128, dir.file("one.mp3"));
        StreamEncodeResult joined = EncodeDecodedWav(requestFor(wav, dir.file("two.mp3"), 2));
        ASSERT_TRUE(joined.converted) << joined.reason;
        EXPECT_EQ(joined.segments, frames > joint + kPostrollFrames * 1152 ? 2 : 1);
        const std::vector<uint8_t> ours = testsupport::readFile(dir.file("two.mp3"));
        const std::vector<uint8_t> lames = testsupport::readFile(dir.file("one.mp3"));
        EXPECT_EQ(ReadLameTag(ours.data(), ours.size()).frames, ReadLameTag(lames.data(), lames.size()).frames);
        EXPECT_EQ(mp3test::decodeMp3(dir.file("two.mp3")).frames(), frames);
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
        const std::string wav = wavOf(dir, "in.wav", source, c.rate, c.channels);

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
        const WAVEFORMATEX format = testsupport::pcmFormat(c.rate, 16, c.channels);
        EXPECT_EQ(OutputFramesOf(format, frames), reference.size() / 2);
        encodeInOneStream(reference, 128, dir.file("one.mp3"));
        StreamEncodeResult result = EncodeDecodedWav(requestFor(wav, dir.file("joined.mp3"), 3, &binding));
        ASSERT_TRUE(result.converted) << result.reason;
        EXPECT_EQ(result.segments, 3);
        EXPECT_EQ(result.samples, reference.size() / 2);
        expectLikeOneStream(dir.file("joined.mp3"), dir.file("one.mp3"), reference, 128);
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
        // The whole's length is what SourceFramesThrough and OutputFramesOf promise.
        const size_t wholeFrames = whole.size() / 2;
        EXPECT_LE(SourceFramesThrough(format, wholeFrames), frames);
        EXPECT_GT(SourceFramesThrough(format, wholeFrames + 1), frames);
        EXPECT_EQ(OutputFramesOf(format, frames), wholeFrames);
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

// The WAV shrinking under the encoder (its length learnt before) fails the encoding
// with the reason, and no MP3 is left in the file.
TEST(StreamEncode, AWavShorterThanItsLengthFails)
{
    TempDir dir;
    const std::string wav = wavOf(dir, "in.wav", busySignal(44100 * 25));
    WavLayout layout;
    ASSERT_TRUE(ReadDecodedWav(wav, layout));
    fs::resize_file(wav, 44 + 44100 * 4 * 21);
    std::string error;
    StreamEncode* encode = StartStreamEncode(requestFor(wav, dir.file("out.mp3"), 2), &error);
    ASSERT_NE(encode, nullptr) << error;
    StreamEncodeResult result = FinishStreamEncode(encode, layout);
    EXPECT_FALSE(result.converted);
    EXPECT_NE(result.reason.find("ended early"), std::string::npos) << result.reason;
}

// The loudness measured segment by segment as the file is encoded is what one pass of
// libebur128 over the whole input measures (within 0.1 dB; its sample peak exactly),
// and it reaches the Info tag's ReplayGain fields; the audio is as it would be
// without (the same bytes but for the tag).
TEST(StreamEncode, TheLoudnessMeasuredInSegmentsIsTheWholeInputs)
{
    TempDir dir;
    const size_t frames = 44100 * 47 + 1234;
    std::vector<int16_t> source = busySignal(frames);
    // A quiet stretch and a loud one: the gating must see the whole.
    for (size_t i = 44100 * 10 * 2; i < 44100 * 16 * 2; ++i)
        source[i] = static_cast<int16_t>(source[i] / 40);
    const std::string wav = wavOf(dir, "in.wav", source);

    ebur128_state* whole = ebur128_init(2, 44100, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(ebur128_add_frames_short(whole, source.data(), frames), EBUR128_SUCCESS);
    double lufs = 0, left = 0, right = 0;
    ASSERT_EQ(ebur128_loudness_global(whole, &lufs), EBUR128_SUCCESS);
    ASSERT_EQ(ebur128_sample_peak(whole, 0, &left), EBUR128_SUCCESS);
    ASSERT_EQ(ebur128_sample_peak(whole, 1, &right), EBUR128_SUCCESS);
    ebur128_destroy(&whole);

    StreamEncodeRequest request = requestFor(wav, dir.file("measured.mp3"), 3);
    request.measureLoudness = true;
    StreamEncodeResult result = EncodeDecodedWav(request);
    ASSERT_TRUE(result.converted) << result.reason;
    ASSERT_EQ(result.segments, 3);
    ASSERT_TRUE(result.loudness.measured);
    EXPECT_NEAR(result.loudness.lufs, lufs, 0.1);
    EXPECT_DOUBLE_EQ(result.loudness.peak, std::max(left, right));

    const std::vector<uint8_t> mp3 = testsupport::readFile(dir.file("measured.mp3"));
    const LameTag tag = ReadLameTag(mp3.data(), mp3.size());
    ASSERT_TRUE(tag.found);
    EXPECT_TRUE(tag.tagCrcMatches);
    EXPECT_EQ(tag.radioGain & 0xFE00, 0x2C00 | (result.loudness.gainDb() < 0 ? 0x200 : 0));
    EXPECT_NEAR((tag.radioGain & 0x1FF) / 10.0, std::fabs(result.loudness.gainDb()), 0.051);
    EXPECT_NEAR(tag.peak / 8388608.0, result.loudness.peak, 1e-6);

    StreamEncodeResult plain = EncodeDecodedWav(requestFor(wav, dir.file("plain.mp3"), 2));
    ASSERT_TRUE(plain.converted) << plain.reason;
    EXPECT_FALSE(plain.loudness.measured);
    const std::vector<uint8_t> unmeasured = testsupport::readFile(dir.file("plain.mp3"));
    ASSERT_EQ(unmeasured.size(), mp3.size());
    EXPECT_TRUE(std::equal(mp3.begin() + static_cast<long>(tag.frameBytes), mp3.end(),
                           unmeasured.begin() + static_cast<long>(tag.frameBytes)));
}

// A container that states no audio at all (an edit of no length) gives no MP3, and
// says why rather than that the encoder failed.
TEST(StreamEncode, NoStatedAudioFailsSayingSo)
{
    TempDir dir;
    StreamEncodeRequest request = requestFor(wavOf(dir, "in.wav", busySignal(44100)), dir.file("out.mp3"), 2);
    request.timing.raw = false;
    request.timing.timescale = 44100;
    request.timing.mediaLength = 44100;
    request.timing.start = 1024;
    request.timing.length = 0;
    StreamEncodeResult result = EncodeDecodedWav(request);
    EXPECT_FALSE(result.converted);
    EXPECT_NE(result.reason.find("There is no audio to encode"), std::string::npos) << result.reason;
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
    StreamEncodeResult reference = EncodeDecodedWav(requestFor(finished, dir.file("reference.mp3"), 3));
    ASSERT_TRUE(reference.converted) << reference.reason;
    ASSERT_EQ(reference.segments, 3);

    const std::string growing = dir.file("growing.wav");
    DecoderLikeWriter decoder(growing, whole);
    std::string error;
    StreamEncode* encode = StartStreamEncode(requestFor(growing, dir.file("followed.mp3"), 3), &error);
    ASSERT_NE(encode, nullptr) << error;
    for (size_t at = 44; at < whole.size(); at += 4096)
        decoder.append(at, std::min<size_t>(at + 4096, whole.size()));
    StreamEncodeResult followed = FinishStreamEncode(encode, decoder.finish());
    ASSERT_TRUE(followed.converted) << followed.reason;
    EXPECT_EQ(followed.segments, 3);
    EXPECT_TRUE(testsupport::readFile(dir.file("followed.mp3")) == testsupport::readFile(dir.file("reference.mp3")));
}

// A file started on one stream that is given more while it encodes (brisktune-cli's
// other workers ran out of files) takes them for the segments still to come, and its
// MP3 is the one a single stream makes, byte for byte, at the MP3's rate and at a
// video's.
TEST(StreamEncode, MoreStreamsGivenMidwayMakeTheSameMp3)
{
    TonekitBinding binding;
    std::string error;
    ASSERT_EQ(BindLibrary(binding, &error), 1) << error;
    for (uint32_t rate : {44100u, 48000u}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        TempDir dir;
        const size_t frames = rate * 50 + 321;
        testsupport::WavContents contents;
        contents.sampleRate = rate;
        contents.data = testsupport::pcm16Bytes(busySignal(frames, rate, 2));
        const std::vector<uint8_t> whole = testsupport::makeWav(contents);
        const std::string finished = dir.file("finished.wav");
        testsupport::writeFile(finished, whole);
        StreamEncodeResult one = EncodeDecodedWav(requestFor(finished, dir.file("one.mp3"), 1, &binding));
        ASSERT_TRUE(one.converted) << one.reason;

        const std::string growing = dir.file("growing.wav");
        DecoderLikeWriter decoder(growing, whole);
        std::atomic<int> allowed{1};
        StreamEncodeRequest request = requestFor(growing, dir.file("followed.mp3"), 8, &binding);
        request.streamsNow = &allowed;
        StreamEncode* encode = StartStreamEncode(request, &error);
        ASSERT_NE(encode, nullptr) << error;
        const size_t second = rate * 4;
        decoder.append(44, 44 + 30 * second);
        // Once the one stream has read into its first segment, it is given three.
        for (int i = 0; i < 1000 && StreamEncodePercent(encode, 50) < 10; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(StreamEncodePercent(encode, 50), 10);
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
        EXPECT_EQ(followed.segments, 3);
        EXPECT_TRUE(testsupport::readFile(dir.file("followed.mp3")) == testsupport::readFile(dir.file("one.mp3")));
    }
    ReleaseLibrary(binding);
}
