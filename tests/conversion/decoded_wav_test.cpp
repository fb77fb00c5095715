// The decoder's WAV before the reader: its layout, and the mix-down of more than two
// channels to stereo.
#include "conversion/decoded_wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/wav_builder.h"

using testsupport::TempDir;

namespace {

constexpr float kHalfPower = 0.70710678f;

testsupport::WavChunk chunk(const char* id, std::vector<uint8_t> body)
{
    testsupport::WavChunk c;
    c.id = id;
    c.body = std::move(body);
    return c;
}

// An extensible "fmt " chunk: 16-bit PCM with the given speakers.
testsupport::WavChunk extensibleFormat(uint16_t channels, uint32_t rate, uint32_t mask)
{
    std::vector<uint8_t> b(40, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        b[at] = v & 0xFF;
        b[at + 1] = v >> 8;
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = (v >> (8 * i)) & 0xFF;
    };
    put16(0, 0xFFFE);
    put16(2, channels);
    put32(4, rate);
    put32(8, rate * channels * 2);
    put16(12, channels * 2);
    put16(14, 16);
    put16(16, 22);
    put16(18, 16);
    put32(20, mask);
    put16(24, 1);  // the PCM sub-format GUID begins with 1
    return chunk("fmt ", b);
}

}  // namespace

// Each layout: which channel goes where, at what weight, before the scaling that keeps
// the sum inside full scale.
TEST(StereoMix, WeighsEachLayoutAndNeverLetsTheSumClip)
{
    const struct {
        const char* layout;
        int channels;
        uint32_t mask;
        std::vector<float> left, right;  // unscaled weights per channel
    } cases[] = {
        // faad's own order (no extensible header): C, L, R, SL, SR, BL, BR, LFE.
        {"7.1 as faad writes it",
         8,
         0,
         {kHalfPower, 1, 0, kHalfPower, 0, kHalfPower, 0, 0},
         {kHalfPower, 0, 1, 0, kHalfPower, 0, kHalfPower, 0}},
        // 6.1 as faad writes the raw stream it is copied into: L, R, C, LFE, BC, SL, SR.
        {"6.1 as faad writes it",
         7,
         0,
         {1, 0, kHalfPower, 0, kHalfPower, kHalfPower, 0},
         {0, 1, kHalfPower, 0, kHalfPower, 0, kHalfPower}},
        {"5.1 as faad writes it", 6, 0, {kHalfPower, 1, 0, kHalfPower, 0, 0}, {kHalfPower, 0, 1, 0, kHalfPower, 0}},
        {"3.0", 3, 0, {kHalfPower, 1, 0}, {kHalfPower, 0, 1}},
        // The extensible header's order: FL FR FC LFE BL BR SL SR.
        {"7.1 mask 0x63F",
         8,
         0x63F,
         {1, 0, kHalfPower, 0, kHalfPower, 0, kHalfPower, 0},
         {0, 1, kHalfPower, 0, 0, kHalfPower, 0, kHalfPower}},
        {"5.1 mask 0x3F", 6, 0x3F, {1, 0, kHalfPower, 0, kHalfPower, 0}, {0, 1, kHalfPower, 0, 0, kHalfPower}},
        {"4.0 mask 0x107 (L R C back centre)",
         4,
         0x107,
         {1, 0, kHalfPower, kHalfPower},
         {0, 1, kHalfPower, kHalfPower}},
        // A mask that does not name as many speakers as there are channels is not used.
        {"8 channels, mask of 6",
         8,
         0x3F,
         {kHalfPower, 1, 0, kHalfPower, 0, kHalfPower, 0, 0},
         {kHalfPower, 0, 1, 0, kHalfPower, 0, kHalfPower, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        StereoMix mix = StereoMixFor(c.channels, c.mask);
        ASSERT_EQ(mix.channels, c.channels);
        float leftSum = 0, rightSum = 0, expectedLeft = 0, expectedRight = 0;
        for (int i = 0; i < c.channels; ++i) {
            leftSum += mix.left[i];
            rightSum += mix.right[i];
            expectedLeft += c.left[i];
            expectedRight += c.right[i];
        }
        const float scale = 1 / std::max({1.f, expectedLeft, expectedRight});
        for (int i = 0; i < c.channels; ++i) {
            EXPECT_NEAR(mix.left[i], c.left[i] * scale, 1e-6) << "left, channel " << i;
            EXPECT_NEAR(mix.right[i], c.right[i] * scale, 1e-6) << "right, channel " << i;
        }
        EXPECT_LE(leftSum, 1.f + 1e-6f);
        EXPECT_LE(rightSum, 1.f + 1e-6f);

        // Every channel at full scale, both ways: the loudest possible frame stays
        // inside the 16-bit range and keeps its sign.
        for (int16_t full : {int16_t(32767), int16_t(-32768)}) {
            std::vector<int16_t> in(static_cast<size_t>(c.channels), full), out(2);
            MixToStereo(mix, in.data(), 1, out.data());
            EXPECT_NEAR(out[0], full * leftSum, 1.0);
            EXPECT_NEAR(out[1], full * rightSum, 1.0);
        }
    }
}

TEST(StereoMix, MixesAFileOfEightChannelsToStereoInPlace)
{
    TempDir dir;
    const std::string path = dir.file("tmp.000");
    // Two frames; the LFE (last) is loud and must not be heard.
    const std::vector<int16_t> samples = {1000,  2000,  3000,  400,  500,  600,  700,  30000,
                                          -1000, -2000, -3000, -400, -500, -600, -700, -30000};
    testsupport::WavContents eight;
    eight.channels = 8;
    eight.sampleRate = 48000;
    testsupport::writeFile(
        path, testsupport::makeRiff({testsupport::fmtChunk(eight), chunk("data", testsupport::pcm16Bytes(samples))}));
    WavLayout layout;
    ASSERT_TRUE(ReadWavLayout(path, &layout));
    EXPECT_EQ(layout.channels, 8);
    EXPECT_EQ(layout.sampleRate, 48000u);
    EXPECT_EQ(WavSeconds(layout), 2 / 48000.0);
    ASSERT_EQ(MixWavToStereo(path, layout, dir.file("tmp.002")), "");
    EXPECT_FALSE(testsupport::fileExists(dir.file("tmp.002")));

    WavLayout stereo;
    ASSERT_TRUE(ReadWavLayout(path, &stereo));
    EXPECT_EQ(stereo.formatTag, 1);
    EXPECT_EQ(stereo.channels, 2);
    EXPECT_EQ(stereo.sampleRate, 48000u);
    EXPECT_EQ(stereo.blockAlign, 4);
    EXPECT_EQ(stereo.dataBytes, 8u);
    const StereoMix mix = StereoMixFor(8, 0);
    const std::vector<uint8_t> bytes = testsupport::readFile(path);
    for (int frame = 0; frame < 2; ++frame) {
        float left = 0, right = 0;
        for (int c = 0; c < 8; ++c) {
            left += mix.left[c] * samples[frame * 8 + c];
            right += mix.right[c] * samples[frame * 8 + c];
        }
        auto at = [&](size_t i) { return static_cast<int16_t>(bytes[44 + i] | (bytes[45 + i] << 8)); };
        EXPECT_EQ(at(frame * 4), static_cast<int16_t>(std::lround(left)));
        EXPECT_EQ(at(frame * 4 + 2), static_cast<int16_t>(std::lround(right)));
    }
}

TEST(StereoMix, ReadsTheSpeakersOfAnExtensibleHeaderAndLeavesStereoAlone)
{
    TempDir dir;
    const std::string path = dir.file("ext.wav");
    testsupport::writeFile(
        path, testsupport::makeRiff({extensibleFormat(6, 44100, 0x60F),
                                     chunk("data", testsupport::pcm16Bytes(std::vector<int16_t>(12, 7)))}));
    WavLayout layout;
    ASSERT_TRUE(ReadWavLayout(path, &layout));
    EXPECT_EQ(layout.formatTag, 0xFFFE);
    EXPECT_EQ(layout.channelMask, 0x60Fu);
    EXPECT_EQ(layout.dataBytes, 24u);

    const std::string stereo = dir.file("stereo.wav");
    testsupport::writeWav(stereo, {});
    const std::vector<uint8_t> before = testsupport::readFile(stereo);
    WavLayout two;
    ASSERT_TRUE(ReadWavLayout(stereo, &two));
    EXPECT_EQ(MixWavToStereo(stereo, two, dir.file("tmp.002")), "");
    EXPECT_EQ(testsupport::readFile(stereo), before);

    // A data size that promises more than the file holds counts what is there.
    testsupport::WavContents cut;
    cut.data = testsupport::pcm16Bytes({1, 2, 3, 4});
    cut.dataDeclaredSize = 4000;
    testsupport::writeWav(stereo, cut);
    ASSERT_TRUE(ReadWavLayout(stereo, &two));
    EXPECT_EQ(two.dataBytes, 8u);
    EXPECT_FALSE(ReadWavLayout(dir.file("missing.wav"), &two));
}
