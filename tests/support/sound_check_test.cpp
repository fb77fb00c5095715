// The sound analysis of the sample-exact tests (sound_check.h), checked on sounds whose
// answers are known: shifted chirps, noise of a known level, MP3s encoded here with
// libmp3lame with and without a LAME tag, and the reference WAVs in tests/data.
#include "support/sound_check.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/wav_builder.h"

using namespace soundcheck;

namespace {

// Uniform noise in [-amplitude, amplitude), the same on every machine (mt19937's
// output is fixed; the standard distributions' are not).
std::vector<float> Noise(size_t count, double amplitude, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<float> noise(count);
    for (auto& x : noise)
        x = static_cast<float>(amplitude * (2.0 * (random() / 4294967296.0) - 1.0));
    return noise;
}

struct Mp3Layout {
    long rate;  // Hz
    int channels;
    int kbps;
    size_t frames;  // samples of each channel fed to the encoder
};

// What libmp3lame said about an MP3 it made.
struct Encoded {
    int delay = 0;    // samples
    int padding = 0;  // samples
    int frameSize = 0;
};

// Encodes layout.frames samples of the chirp (left Chirp(200, 300), right
// Chirp(300, 200)) into path, CBR. With infoTag, the first frame is LAME's Info frame
// (written over the placeholder frame the encoder leaves for it); prefix goes in
// front of everything.
Encoded EncodeChirpMp3(const std::string& path, const Mp3Layout& layout, bool infoTag,
                       const std::vector<uint8_t>& prefix = {})
{
    Encoded encoded;
    lame_global_flags* lame = lame_init();
    EXPECT_NE(lame, nullptr);
    if (!lame)
        return encoded;
    lame_set_in_samplerate(lame, static_cast<int>(layout.rate));
    lame_set_out_samplerate(lame, static_cast<int>(layout.rate));
    lame_set_num_channels(lame, layout.channels);
    lame_set_mode(lame, layout.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, layout.kbps);
    lame_set_bWriteVbrTag(lame, infoTag ? 1 : 0);
    EXPECT_EQ(lame_init_params(lame), 0);
    const std::vector<float> left = Chirp(200, 300, layout.rate, layout.frames);
    const std::vector<float> right = Chirp(300, 200, layout.rate, layout.frames);
    std::vector<uint8_t> mp3(layout.frames * 5 / 4 + 7200 + 16384);
    const int body =
        lame_encode_buffer_ieee_float(lame, left.data(), layout.channels == 2 ? right.data() : nullptr,
                                      static_cast<int>(layout.frames), mp3.data(), static_cast<int>(mp3.size()));
    EXPECT_GE(body, 0);
    const int tail = lame_encode_flush(lame, mp3.data() + body, static_cast<int>(mp3.size()) - body);
    EXPECT_GE(tail, 0);
    mp3.resize(static_cast<size_t>(body + tail));
    if (infoTag) {
        uint8_t tag[2880];
        const size_t size = lame_get_lametag_frame(lame, tag, sizeof tag);
        EXPECT_GT(size, 0u);
        EXPECT_LE(size, mp3.size());
        std::copy(tag, tag + size, mp3.begin());
    }
    encoded.delay = lame_get_encoder_delay(lame);
    encoded.padding = lame_get_encoder_padding(lame);
    encoded.frameSize = lame_get_framesize(lame);
    lame_close(lame);
    std::vector<uint8_t> file = prefix;
    file.insert(file.end(), mp3.begin(), mp3.end());
    testsupport::writeFile(path, file);
    return encoded;
}

// Where the decoded left channel lies against the chirp that went in.
Alignment LeftAgainstChirp(const DecodedSound& sound, const Mp3Layout& layout)
{
    return BestOffset(Chirp(200, 300, layout.rate, layout.frames), Channel(sound, 0), 3000);
}

// MPEG-1 stereo, MPEG-1 mono and MPEG-2 stereo: the three sizes of side information
// the Info frame's name sits behind, and two frame lengths (1,152 and 576 samples).
const Mp3Layout kLayouts[] = {
    {44100, 2, 128, 10000},
    {48000, 1, 96, 11520},
    {22050, 2, 64, 4321},
};

}  // namespace

TEST(DecodeMp3, WithAnInfoTagDecodesToExactlyTheEncodersInput)
{
    testsupport::TempDir dir;
    for (const Mp3Layout& layout : kLayouts) {
        SCOPED_TRACE(std::to_string(layout.rate) + " Hz, " + std::to_string(layout.channels) + " ch");
        const std::string path = dir.file("tagged.mp3");
        const Encoded encoded = EncodeChirpMp3(path, layout, true);
        const DecodedSound sound = DecodeMp3(path);
        ASSERT_EQ(sound.error, "");
        EXPECT_EQ(sound.rate, layout.rate);
        EXPECT_EQ(sound.channels, layout.channels);
        EXPECT_TRUE(sound.infoTag);
        EXPECT_EQ(sound.frameErrors, 0u);
        EXPECT_EQ(sound.encoderDelay, encoded.delay);
        EXPECT_EQ(sound.encoderPadding, encoded.padding);
        // Gapless: delay + 529 skipped, padding - 529 cut, nothing else.
        EXPECT_EQ(sound.frames(), layout.frames);
        const Alignment at = LeftAgainstChirp(sound, layout);
        EXPECT_EQ(at.lag, 0);
        EXPECT_GT(at.correlation, 0.99);
        // Every frame but the Info frame is audio.
        EXPECT_EQ(sound.mpegFrames * static_cast<size_t>(encoded.frameSize),
                  layout.frames + static_cast<size_t>(encoded.delay + encoded.padding));
    }
}

TEST(DecodeMp3, WithoutAnInfoTagKeepsTheDelayAndThePadding)
{
    testsupport::TempDir dir;
    for (const Mp3Layout& layout : kLayouts) {
        SCOPED_TRACE(std::to_string(layout.rate) + " Hz, " + std::to_string(layout.channels) + " ch");
        const std::string path = dir.file("untagged.mp3");
        const Encoded encoded = EncodeChirpMp3(path, layout, false);
        const DecodedSound sound = DecodeMp3(path);
        ASSERT_EQ(sound.error, "");
        EXPECT_FALSE(sound.infoTag);
        EXPECT_EQ(sound.encoderDelay, -1);
        EXPECT_EQ(sound.frameErrors, 0u);
        // Whole frames, the input late by the encoder's delay and the decoder's 529.
        EXPECT_EQ(sound.frames(), sound.mpegFrames * static_cast<size_t>(encoded.frameSize));
        EXPECT_GE(sound.frames(), layout.frames + static_cast<size_t>(encoded.delay) + 529);
        EXPECT_EQ(LeftAgainstChirp(sound, layout).lag, -(encoded.delay + 529));
    }
}

TEST(DecodeMp3, FindsTheInfoTagBehindAnId3v2Tag)
{
    testsupport::TempDir dir;
    // An ID3v2.3 tag of 100 bytes of padding (its size is 7 bits a byte), plus a footer
    // flag in a v2.4 one: both put the first frame further in.
    const std::vector<uint8_t> v23 = [] {
        std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100};
        tag.resize(110, 0);
        return tag;
    }();
    const std::vector<uint8_t> v24 = [] {
        std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 1, 2};  // 130 bytes, then a footer
        tag.resize(10 + 130, 0);
        const uint8_t footer[] = {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 1, 2};
        tag.insert(tag.end(), std::begin(footer), std::end(footer));
        return tag;
    }();
    for (const auto& prefix : {v23, v24}) {
        const std::string path = dir.file("id3.mp3");
        EncodeChirpMp3(path, kLayouts[0], true, prefix);
        const DecodedSound sound = DecodeMp3(path);
        ASSERT_EQ(sound.error, "");
        EXPECT_TRUE(sound.infoTag);
        EXPECT_EQ(sound.frames(), kLayouts[0].frames);
    }
}

TEST(DecodeMp3, CountsTheErrorsOfADamagedMiddle)
{
    // 2,000 zero bytes in the middle: more than libmpg123 searches for the next frame
    // header (1,024 bytes), so it reports errors, then goes on after the damage.
    testsupport::TempDir dir;
    const Mp3Layout layout{44100, 2, 128, 44100};
    EncodeChirpMp3(dir.file("whole.mp3"), layout, true);
    std::vector<uint8_t> bytes = testsupport::readFile(dir.file("whole.mp3"));
    const auto middle = bytes.begin() + static_cast<long>(bytes.size() / 2);
    std::fill(middle, middle + 2000, uint8_t(0));
    testsupport::writeFile(dir.file("damaged.mp3"), bytes);
    const DecodedSound sound = DecodeMp3(dir.file("damaged.mp3"));
    ASSERT_EQ(sound.error, "");
    EXPECT_GT(sound.frameErrors, 0u);
    EXPECT_LT(sound.frames(), layout.frames - 4 * 1152);  // 2,000 bytes hold 4 whole frames at least
    EXPECT_GT(sound.frames(), layout.frames / 2);         // the part after the damage is decoded too
    EXPECT_EQ(DecodeMp3(dir.file("whole.mp3")).frameErrors, 0u);
}

TEST(DecodeMp3, SaysWhyAFileCannotBeDecoded)
{
    testsupport::TempDir dir;
    EXPECT_NE(DecodeMp3(dir.file("missing.mp3")).error, "");
    testsupport::writeFile(dir.file("empty.mp3"), {});
    const DecodedSound empty = DecodeMp3(dir.file("empty.mp3"));
    EXPECT_NE(empty.error, "");
    EXPECT_EQ(empty.mpegFrames, 0u);
}

TEST(ReadWav, ReadsEightAndSixteenBitPcm)
{
    testsupport::TempDir dir;
    testsupport::WavContents wide;
    wide.channels = 2;
    wide.sampleRate = 48000;
    wide.data = testsupport::pcm16Bytes({0, -32768, 16384, 32767});
    testsupport::writeWav(dir.file("16.wav"), wide);
    const Sound sixteen = ReadWav(dir.file("16.wav"));
    ASSERT_EQ(sixteen.error, "");
    EXPECT_EQ(sixteen.rate, 48000);
    EXPECT_EQ(sixteen.channels, 2);
    EXPECT_EQ(sixteen.samples, (std::vector<float>{0.0f, -1.0f, 0.5f, 32767 / 32768.0f}));

    testsupport::WavContents narrow;
    narrow.channels = 1;
    narrow.sampleRate = 8000;
    narrow.bitsPerSample = 8;
    narrow.data = {128, 0, 255, 64, 7};  // odd length: a pad byte follows
    testsupport::WavChunk list;
    list.id = "LIST";
    list.body = {1, 2, 3, 4};
    narrow.afterData = {list};
    testsupport::writeWav(dir.file("8.wav"), narrow);
    const Sound eight = ReadWav(dir.file("8.wav"));
    ASSERT_EQ(eight.error, "");
    EXPECT_EQ(eight.rate, 8000);
    EXPECT_EQ(eight.samples, (std::vector<float>{0.0f, -1.0f, 127 / 128.0f, -0.5f, -121 / 128.0f}));
}

TEST(ReadWav, ReadsAnExtensibleHeaderAndADataChunkCutShort)
{
    testsupport::TempDir dir;
    // WAVE_FORMAT_EXTENSIBLE: 40-byte fmt chunk whose sub-format GUID starts with 1 (PCM).
    testsupport::WavContents desc;
    desc.channels = 1;
    desc.data = testsupport::pcm16Bytes({100, -100, 200});
    testsupport::WavChunk fmt = testsupport::fmtChunk(desc);
    fmt.body[0] = 0xFE;
    fmt.body[1] = 0xFF;
    fmt.body.insert(fmt.body.end(),
                    {22, 0, 16, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    testsupport::writeFile(dir.file("ext.wav"), testsupport::makeRiff({fmt, testsupport::dataChunk(desc)}));
    const Sound extensible = ReadWav(dir.file("ext.wav"));
    ASSERT_EQ(extensible.error, "");
    EXPECT_EQ(extensible.samples, (std::vector<float>{100 / 32768.0f, -100 / 32768.0f, 200 / 32768.0f}));

    // A decoder stopped mid-way: the data chunk claims more than the file holds.
    desc.dataDeclaredSize = 1000;
    testsupport::writeWav(dir.file("short.wav"), desc);
    EXPECT_EQ(ReadWav(dir.file("short.wav")).frames(), 3u);
}

TEST(ReadWav, RefusesWhatIsNotEightOrSixteenBitPcm)
{
    testsupport::TempDir dir;
    testsupport::WavContents floats;
    floats.formatTag = 3;
    floats.bitsPerSample = 32;
    floats.data.resize(16);
    testsupport::writeWav(dir.file("float.wav"), floats);
    testsupport::writeFile(dir.file("text.wav"), {'h', 'e', 'l', 'l', 'o'});
    for (const char* name : {"float.wav", "text.wav", "missing.wav"}) {
        const Sound sound = ReadWav(dir.file(name));
        EXPECT_NE(sound.error, "") << name;
        EXPECT_TRUE(sound.samples.empty()) << name;
    }
}

TEST(ReadWav, ReadsTheReferenceDecodesOfTheRealFiles)
{
    struct Reference {
        const char* name;
        long rate;
        size_t frames;
    };
    const Reference references[] = {
        {"he-aac-video.ref.wav", 44100, 159744},
        {"fragmented-with-video.ref.wav", 44100, 45056},
        {"voice-memo-64bit-box.ref.wav", 48000, 49152},
    };
    for (const Reference& reference : references) {
        const Sound sound = ReadWav(testsupport::fixture(reference.name));
        ASSERT_EQ(sound.error, "") << reference.name;
        EXPECT_EQ(sound.rate, reference.rate) << reference.name;
        EXPECT_EQ(sound.channels, 1) << reference.name;
        EXPECT_EQ(sound.frames(), reference.frames) << reference.name;
        // Not silence: the voice memo is the quietest, peaking at -43 dBFS.
        float peak = 0;
        for (float x : sound.samples)
            peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.005f) << reference.name;
    }
}

TEST(Channels, MonoIsTheMeanAndChannelPicksOne)
{
    Sound sound;
    sound.channels = 2;
    sound.rate = 44100;
    sound.samples = {0.5f, -0.25f, 1.0f, 0.0f, -0.5f, -0.5f};
    EXPECT_EQ(Mono(sound), (std::vector<float>{0.125f, 0.5f, -0.5f}));
    EXPECT_EQ(Channel(sound, 0), (std::vector<float>{0.5f, 1.0f, -0.5f}));
    EXPECT_EQ(Channel(sound, 1), (std::vector<float>{-0.25f, 0.0f, -0.5f}));
    EXPECT_TRUE(Channel(sound, 2).empty());
}

TEST(Chirp, FollowsItsPhase)
{
    // At t = 1/4 s, whatever the rate, the left chirp has turned 200 / 4 + 300 / 16 =
    // 68.75 times (sin = -1) and the right one 300 / 4 + 200 / 16 = 87.5 times (sin = 0).
    for (long rate : {44100L, 48000L}) {
        const size_t quarter = static_cast<size_t>(rate / 4);
        EXPECT_NEAR(Chirp(200, 300, rate, quarter + 1)[quarter], -0.5f, 1e-6) << rate;
        EXPECT_NEAR(Chirp(300, 200, rate, quarter + 1)[quarter], 0.0f, 1e-6) << rate;
        // At t = 1/20 s: 10.75 turns (sin = -1) and 15.5 turns (sin = 0).
        const size_t twentieth = static_cast<size_t>(rate / 20);
        EXPECT_NEAR(Chirp(200, 300, rate, twentieth + 1)[twentieth], -0.5f, 1e-6) << rate;
        EXPECT_NEAR(Chirp(300, 200, rate, twentieth + 1)[twentieth], 0.0f, 1e-6) << rate;
    }
    EXPECT_EQ(Chirp(200, 300, 44100, 100000).size(), 100000u);
}

TEST(Sine, GoesOnFromWhereItWasCut)
{
    // The gapless pair: the two parts, end to end, are the whole sine, sample for sample.
    std::vector<float> joined = Sine(440, 44100, 0, 66666);
    const std::vector<float> second = Sine(440, 44100, 66666, 65634);
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(joined, Sine(440, 44100, 0, 132300));
    // A quarter period in: 440 Hz at 44,000 Hz is 100 samples a period.
    EXPECT_NEAR(Sine(440, 44000, 25, 1)[0], 0.5f, 1e-6);
    EXPECT_NEAR(Sine(440, 44000, 0, 76)[75], -0.5f, 1e-6);
}

TEST(BestOffset, FindsKnownShiftsOfAChirp)
{
    struct Case {
        long lag;
        float gain;
        double noise;  // amplitude of the uniform noise added
    };
    const Case cases[] = {
        {0, 1.0f, 0.0},     {1, 1.0f, 0.0},     {-1, 1.0f, 0.0},     {441, 1.0f, 0.0},
        {-1105, 1.0f, 0.0}, {2112, 0.3f, 0.05}, {-2999, 0.3f, 0.05},
    };
    const std::vector<float> reference = Chirp(200, 300, 44100, 30000);
    for (const Case& c : cases) {
        // signal[n] = reference[n + lag]: the reference's first lag samples dropped, or
        // -lag samples of silence put in front.
        std::vector<float> signal;
        if (c.lag >= 0)
            signal.assign(reference.begin() + c.lag, reference.begin() + c.lag + 20000);
        else
            signal.assign(static_cast<size_t>(-c.lag), 0.0f);
        signal.insert(signal.end(), reference.begin(), reference.begin() + (c.lag >= 0 ? 0 : 20000));
        const std::vector<float> noise = Noise(signal.size(), c.noise, 7);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = c.gain * signal[i] + noise[i];
        const Alignment at = BestOffset(reference, signal, 3000);
        EXPECT_EQ(at.lag, c.lag);
        EXPECT_GT(at.correlation, c.noise > 0 ? 0.95 : 0.9999) << c.lag;
    }
}

TEST(BestOffset, AgreesWithTheDirectSum)
{
    // Noise against a noisy, shifted piece of itself: the transform's answer is the
    // direct sum's, lag and value.
    const std::vector<float> reference = Noise(700, 0.5, 1);
    std::vector<float> signal(reference.begin() + 40, reference.begin() + 540);
    const std::vector<float> noise = Noise(signal.size(), 0.5, 2);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] += noise[i];
    const long maxLag = 120;
    Alignment direct{0, -2.0};
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0, es = 0, er = 0;
        for (long n = 0; n < static_cast<long>(signal.size()); ++n) {
            if (n + lag < 0 || n + lag >= static_cast<long>(reference.size()))
                continue;
            sum += static_cast<double>(signal[n]) * reference[n + lag];
            es += static_cast<double>(signal[n]) * signal[n];
            er += static_cast<double>(reference[n + lag]) * reference[n + lag];
        }
        const double correlation = sum / std::sqrt(es * er);
        if (correlation > direct.correlation)
            direct = {lag, correlation};
    }
    const Alignment fast = BestOffset(reference, signal, maxLag);
    EXPECT_EQ(direct.lag, 40);
    EXPECT_EQ(fast.lag, direct.lag);
    EXPECT_NEAR(fast.correlation, direct.correlation, 1e-9);
}

TEST(BestOffset, LooksNoFurtherThanMaxLag)
{
    const std::vector<float> reference = Chirp(200, 300, 44100, 30000);
    const std::vector<float> signal(reference.begin() + 500, reference.begin() + 20500);
    EXPECT_EQ(BestOffset(reference, signal, 1000).lag, 500);
    const Alignment near = BestOffset(reference, signal, 100);
    EXPECT_LE(std::abs(near.lag), 100);
    EXPECT_LT(near.correlation, 0.5);
}

TEST(WindowSnr, MeasuresAKnownNoiseWhateverTheGain)
{
    struct Case {
        float gain;
        double snrDb;  // of the noise against the scaled chirp
    };
    const Case cases[] = {{1.0f, 30.0}, {0.5f, 30.0}, {0.5f, 12.0}, {2.0f, 45.0}};
    const long rate = 44100;
    const std::vector<float> reference = Chirp(200, 300, rate, rate);  // 1 s, RMS 0.5 / sqrt(2)
    for (const Case& c : cases) {
        // Uniform noise of amplitude a has power a^2 / 3; the scaled chirp, gain^2 / 8.
        const double amplitude = std::sqrt(3.0 * c.gain * c.gain / 8.0 / std::pow(10.0, c.snrDb / 10.0));
        std::vector<float> signal = Noise(reference.size() + 100, amplitude, 3);  // longer: the common part counts
        for (size_t i = 0; i < reference.size(); ++i)
            signal[i] += c.gain * reference[i];
        const SnrReport report = WindowSnr(reference, signal, rate);
        ASSERT_EQ(report.windows.size(), 10u);
        EXPECT_NEAR(report.gain, c.gain, c.gain * 0.01);
        EXPECT_NEAR(report.meanDb, c.snrDb, 0.3) << c.gain;
        EXPECT_GT(report.worstDb, c.snrDb - 0.6) << c.gain;
        EXPECT_EQ(report.windows[report.worst].snrDb, report.worstDb);
    }
    // A gain alone is no noise.
    std::vector<float> quieter(reference);
    for (float& x : quieter)
        x *= 0.3f;
    const SnrReport scaled = WindowSnr(reference, quieter, rate);
    EXPECT_NEAR(scaled.gain, 0.3, 1e-6);
    EXPECT_GT(scaled.worstDb, 120.0);
}

TEST(WindowSnr, LeavesOutSilenceAndFindsTheWorstWindow)
{
    const long rate = 44100;
    const size_t window = 4410;
    std::vector<float> reference = Chirp(200, 300, rate, rate);
    std::fill(reference.begin() + 4 * window, reference.begin() + 6 * window, 0.0f);  // 0.4 s to 0.6 s silent
    std::vector<float> signal(reference);
    std::fill(signal.begin() + 7 * window, signal.begin() + 8 * window, 0.0f);  // a drop-out at 0.7 s
    const SnrReport report = WindowSnr(reference, signal, rate);
    ASSERT_EQ(report.windows.size(), 8u);
    EXPECT_EQ(report.windows[4].start, 6 * window);
    EXPECT_EQ(report.windows[report.worst].start, 7 * window);
    // With the drop-out the gain is 7/8; the window that lost everything is at 0 dB,
    // the others at 20 * log10(g / (1 - g)).
    EXPECT_NEAR(report.gain, 7.0 / 8.0, 1e-3);
    EXPECT_NEAR(report.worstDb, 0.0, 0.01);
    EXPECT_NEAR(report.windows[0].snrDb, 20 * std::log10(7.0), 0.05);

    EXPECT_TRUE(WindowSnr(std::vector<float>(1000, 0.0f), signal, rate).windows.empty());
    EXPECT_TRUE(std::isinf(WindowSnr({}, signal, rate).worstDb));
}

TEST(LargestStep, FindsTheJumpAtAJoint)
{
    // A 441 Hz sine at half scale (100 samples a period) with a quarter period cut out
    // after sample 999: its own steepest step is 0.5 * 2 * pi * 441 / 44100 (about
    // 0.031), the cut's about 0.5.
    const std::vector<float> sine = [] {
        std::vector<float> s(3000);
        for (size_t n = 0; n < s.size(); ++n)
            s[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * 441.0 * static_cast<double>(n) / 44100.0));
        return s;
    }();
    std::vector<float> cut(sine.begin(), sine.begin() + 1000);
    cut.insert(cut.end(), sine.begin() + 1025, sine.end());
    const Step joint = LargestStep(cut, 0, cut.size());
    EXPECT_EQ(joint.at, 999u);
    EXPECT_FLOAT_EQ(joint.size, std::fabs(sine[1025] - sine[999]));
    EXPECT_GT(joint.size, 0.5f);
    const Step smooth = LargestStep(cut, 0, 1000);
    EXPECT_LT(smooth.size, 0.5 * 2 * M_PI * 441.0 / 44100.0 + 1e-6);
    EXPECT_GT(smooth.size, 0.03f);
    EXPECT_EQ(LargestStep(cut, 1000, 1000000).size, LargestStep(cut, 1000, cut.size()).size);
}
