// The decoder's WAV before the reader: its layout, and the mix-down of more than two
// channels to stereo.
#include "conversion/decoded_wav.h"

#include "wavfile/wav_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/wav_builder.h"

using testsupport::TempDir;

namespace {

// Weight for a channel that is split across both sides or folded in from one side: its square is
// one half, so weights of 0.7071 on each side sum in power to one channel at weight 1.
constexpr float kHalfPower = 0.70710678f;

// Takes the body by value and moves it into the chunk, so each caller's vector ends up owned by
// the returned chunk.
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
    // The buffer is 40 bytes: the 16 basic fields, the 2-byte extra size, then the 22 extension
    // bytes (valid bits, mask, sub-format GUID from offset 24 to 40). Bytes that are never written
    // stay zero.
    std::vector<uint8_t> b(40, 0);
    // Both writers store little-endian, low byte first, as the RIFF header fields are laid out.
    auto put16 = [&](size_t at, uint16_t v) {
        b[at] = v & 0xFF;
        b[at + 1] = v >> 8;
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = (v >> (8 * i)) & 0xFF;
    };
    // A format tag of 0xFFFE marks the extensible header; the tests below expect the reader to
    // report it unchanged.
    put16(0, 0xFFFE);
    put16(2, channels);
    put32(4, rate);
    // The byte rate is rate × channels × 2 bytes per 16-bit sample, e.g. 48000 × 6 × 2 = 576000,
    // as the extensible 5.1 header case expects.
    put32(8, rate * channels * 2);
    put16(12, channels * 2);
    put16(14, 16);
    // The extra-size field declares the 22 extension bytes, and the valid bits at offset 18 match
    // the 16-bit container.
    put16(16, 22);
    put16(18, 16);
    put32(20, mask);
    put16(24, 1);  // the PCM sub-format GUID begins with 1
    return chunk("fmt ", b);
}

// Comparing field by field makes a failure name the field. Refused cases pass a
// default-constructed want, so a refusal must leave every field at its default.
void expectLayout(const WavLayout& got, const WavLayout& want)
{
    EXPECT_EQ(got.formatTag, want.formatTag);
    EXPECT_EQ(got.channels, want.channels);
    EXPECT_EQ(got.sampleRate, want.sampleRate);
    EXPECT_EQ(got.byteRate, want.byteRate);
    EXPECT_EQ(got.blockAlign, want.blockAlign);
    EXPECT_EQ(got.bitsPerSample, want.bitsPerSample);
    EXPECT_EQ(got.extraSize, want.extraSize);
    EXPECT_EQ(got.channelMask, want.channelMask);
    EXPECT_EQ(got.riffSize, want.riffSize);
    EXPECT_EQ(got.dataOffset, want.dataOffset);
    EXPECT_EQ(got.declaredDataBytes, want.declaredDataBytes);
    EXPECT_EQ(got.dataBytes, want.dataBytes);
}

}  // namespace

// Each layout: which channel goes where, at what weight, before the scaling that keeps
// the sum inside full scale.
TEST(StereoMix, WeighsEachLayoutAndNeverLetsTheSumClip)
{
    // Each case gives a channel count, a speaker mask (0 means no extensible header) and the
    // weight each input channel should get on each side before scaling.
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
        // StereoMixFor picks the weights from the channel count and the mask alone; no samples are
        // involved.
        StereoMix mix = StereoMixFor(c.channels, c.mask);
        ASSERT_EQ(mix.channels, c.channels);
        // leftSum and rightSum total the weights actually returned, while the expected sums total
        // the unscaled table weights.
        float leftSum = 0, rightSum = 0, expectedLeft = 0, expectedRight = 0;
        for (int i = 0; i < c.channels; ++i) {
            leftSum += mix.left[i];
            rightSum += mix.right[i];
            expectedLeft += c.left[i];
            expectedRight += c.right[i];
        }
        // The scale divides by the larger side's total but never scales up. In the 5.1 mask 0x3F
        // case each side is 1 + 0.7071 + 0.7071 ≈ 2.414, so every weight is divided by about
        // 2.414. A total under 1 leaves the weights unchanged.
        const float scale = 1 / std::max({1.f, expectedLeft, expectedRight});
        for (int i = 0; i < c.channels; ++i) {
            EXPECT_NEAR(mix.left[i], c.left[i] * scale, 1e-6) << "left, channel " << i;
            EXPECT_NEAR(mix.right[i], c.right[i] * scale, 1e-6) << "right, channel " << i;
        }
        // Each side's weights must sum to at most 1, so the loudest frame cannot exceed full scale
        // on either output.
        EXPECT_LE(leftSum, 1.f + 1e-6f);
        EXPECT_LE(rightSum, 1.f + 1e-6f);

        // Every channel at full scale, both ways: the loudest possible frame stays
        // inside the 16-bit range and keeps its sign.
        for (int16_t full : {int16_t(32767), int16_t(-32768)}) {
            // The input is one frame with every channel at the same extreme; the output holds one
            // left and one right sample.
            std::vector<int16_t> in(static_cast<size_t>(c.channels), full), out(2);
            MixToStereo(mix, in.data(), 1, out.data());
            // The tolerance of 1 allows for rounding the weighted sum to an integer.
            EXPECT_NEAR(out[0], full * leftSum, 1.0);
            EXPECT_NEAR(out[1], full * rightSum, 1.0);
        }
    }
}

// Eight channels of a decoded file as the encoder mixes them, piece by piece: the LFE
// (last), loud as it is, is not heard.
TEST(StereoMix, MixesEightChannelsOfADecodedFileToStereo)
{
    TempDir dir;
    const std::string path = dir.file("tmp.000");
    // These are two frames of eight channels, the second the negation of the first. The last
    // channel holds 30000, far louder than the rest, so any weight it received would show.
    const std::vector<int16_t> samples = {1000,  2000,  3000,  400,  500,  600,  700,  30000,
                                          -1000, -2000, -3000, -400, -500, -600, -700, -30000};
    testsupport::WavContents eight;
    eight.channels = 8;
    eight.sampleRate = 48000;
    // Only the channel count and rate are set on the contents; the data chunk is built separately
    // from the 16 samples.
    testsupport::writeFile(
        path, testsupport::makeRiff({testsupport::fmtChunk(eight), chunk("data", testsupport::pcm16Bytes(samples))}));
    WavLayout layout;
    ASSERT_TRUE(ReadWavLayout(path, &layout));
    EXPECT_EQ(layout.channels, 8);
    EXPECT_EQ(layout.sampleRate, 48000u);
    // 16 samples of 2 bytes make 32 data bytes; at 8 × 2 = 16 bytes a frame that is two frames,
    // lasting 2/48000 seconds.
    EXPECT_EQ(WavSeconds(layout), 2 / 48000.0);
    // A readable eight-channel 16-bit layout must be accepted for the mix-down.
    EXPECT_TRUE(CanMixToStereo(layout));

    // The mask read from this header selects the weights, as in the table cases with no extensible
    // header.
    const StereoMix mix = StereoMixFor(8, layout.channelMask);
    std::vector<int16_t> stereo(4);
    MixToStereo(mix, samples.data(), 2, stereo.data());
    for (int frame = 0; frame < 2; ++frame) {
        float left = 0, right = 0;
        // Only the first seven channels are summed. The checks below confirm the last channel's
        // weights are zero, so leaving it out of the expected value changes nothing.
        for (int c = 0; c < 7; ++c) {
            left += mix.left[c] * samples[frame * 8 + c];
            right += mix.right[c] * samples[frame * 8 + c];
        }
        EXPECT_EQ(mix.left[7], 0.0f);
        EXPECT_EQ(mix.right[7], 0.0f);
        // Each output must equal the weighted sum rounded to the nearest integer and narrowed to
        // 16 bits.
        EXPECT_EQ(stereo[frame * 2], static_cast<int16_t>(std::lround(left)));
        EXPECT_EQ(stereo[frame * 2 + 1], static_cast<int16_t>(std::lround(right)));
    }
}

TEST(StereoMix, ReadsTheSpeakersOfAnExtensibleHeader)
{
    TempDir dir;
    const std::string path = dir.file("ext.wav");
    // Twelve 16-bit samples over six channels make two frames, i.e. 24 data bytes.
    testsupport::writeFile(
        path, testsupport::makeRiff({extensibleFormat(6, 44100, 0x60F),
                                     chunk("data", testsupport::pcm16Bytes(std::vector<int16_t>(12, 7)))}));
    WavLayout layout;
    ASSERT_TRUE(ReadWavLayout(path, &layout));
    EXPECT_EQ(layout.formatTag, 0xFFFE);
    // The reader must keep the mask from the extension bytes, not a value derived from the channel
    // count.
    EXPECT_EQ(layout.channelMask, 0x60Fu);
    EXPECT_EQ(layout.dataBytes, 24u);

    const std::string stereo = dir.file("stereo.wav");
    WavLayout two;

    // A data size that promises more than the file holds counts what is there.
    testsupport::WavContents cut;
    cut.data = testsupport::pcm16Bytes({1, 2, 3, 4});
    // The header declares 4000 data bytes, but only the 8 bytes of four samples are written.
    cut.dataDeclaredSize = 4000;
    testsupport::writeWav(stereo, cut);
    ASSERT_TRUE(ReadWavLayout(stereo, &two));
    EXPECT_EQ(two.dataBytes, 8u);
    // A missing file must make the reader fail rather than report a layout.
    EXPECT_FALSE(ReadWavLayout(dir.file("missing.wav"), &two));
}

// The header reader on its own: what it takes from each kind of header, and what it
// refuses (leaving the record empty). OpenWAV's stricter rules are tonekit.so's tests'.
TEST(WavHeader, ReadsEachLayoutAndRefusesWhatIsNoPcmWave)
{
    using testsupport::makeRiff;
    using testsupport::makeWav;
    using testsupport::patternBytes;
    using testsupport::WavContents;
    // The defaults describe 16-bit stereo at 44100 Hz; only the 400 data bytes are supplied here.
    const WavContents plain = [] {
        WavContents s;
        s.data = patternBytes(400);
        return s;
    }();
    // The two bytes after a 16-byte "fmt " chunk: the start of the next chunk's id.
    const uint16_t da = 'd' | 'a' << 8;
    // This is an extensible stereo header whose sub-format GUID starts with 3 instead of 1; the
    // reader must refuse it as not PCM.
    testsupport::WavChunk floatFormat = extensibleFormat(2, 44100, 0x3);
    floatFormat.body[24] = 3;
    // Truncated to 14 bytes, this format chunk is shorter than the 16 basic fields.
    testsupport::WavChunk shortFormat = testsupport::fmtChunk(plain);
    shortFormat.body.resize(14);

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool read;
        WavLayout layout;
    };
    std::vector<Case> cases;
    // Here 44100 × 4 = 176400. riffSize 436 is the 4-byte form type, the 24-byte fmt chunk and the
    // 408-byte data chunk. dataOffset 44 is the 12-byte RIFF header, 24, and the 8-byte data chunk
    // header. extraSize reads the two bytes after a 16-byte fmt, here the start of "data".
    cases.push_back({"16-bit stereo PCM", makeWav(plain), true,
                     WavLayout{.formatTag = 1,
                               .channels = 2,
                               .sampleRate = 44100,
                               .byteRate = 176400,
                               .blockAlign = 4,
                               .bitsPerSample = 16,
                               .extraSize = da,
                               .riffSize = 436,
                               .dataOffset = 44,
                               .declaredDataBytes = 400,
                               .dataBytes = 400}});
    {
        WavContents s = plain;
        // Three 3-byte samples give a 9-byte block and 8000 × 9 = 72000. The 18-byte fmt chunk
        // takes 26 bytes, and the 27-byte data is padded to 28, making 36 with its header. So
        // riffSize is 66 and dataOffset is 12 + 26 + 8 = 46.
        s.channels = 3;
        s.bitsPerSample = 24;
        s.sampleRate = 8000;
        s.fmtExtraSize = true;
        s.data = patternBytes(27);
        cases.push_back({"24-bit three-channel PCM, an 18-byte fmt and an odd data chunk", makeWav(s), true,
                         WavLayout{.formatTag = 1,
                                   .channels = 3,
                                   .sampleRate = 8000,
                                   .byteRate = 72000,
                                   .blockAlign = 9,
                                   .bitsPerSample = 24,
                                   .riffSize = 4 + 26 + 36,
                                   .dataOffset = 46,
                                   .declaredDataBytes = 27,
                                   .dataBytes = 27}});
    }
    // The 40-byte extensible body takes 48 bytes and the data chunk 128, so the samples start at
    // 12 + 48 + 8 = 68.
    cases.push_back({"extensible 5.1 with its speakers",
                     makeRiff({extensibleFormat(6, 48000, 0x60F), chunk("data", patternBytes(120))}), true,
                     WavLayout{.formatTag = 0xFFFE,
                               .channels = 6,
                               .sampleRate = 48000,
                               .byteRate = 576000,
                               .blockAlign = 12,
                               .bitsPerSample = 16,
                               .extraSize = 22,
                               .channelMask = 0x60F,
                               .riffSize = 4 + 48 + 128,
                               .dataOffset = 68,
                               .declaredDataBytes = 120,
                               .dataBytes = 120}});
    {
        WavContents s = plain;
        // The 7-byte junk and 3-byte LIST are each padded by one byte, to 16 and 12. The second
        // "fmt " holds pattern bytes and must be ignored. extraSize now reads the start of "LIST",
        // which follows the real fmt.
        s.beforeFmt = {chunk("junk", patternBytes(7))};
        s.betweenFmtAndData = {chunk("LIST", patternBytes(3)), chunk("fmt ", patternBytes(16))};
        WavLayout want = WavLayout{.formatTag = 1,
                                   .channels = 2,
                                   .sampleRate = 44100,
                                   .byteRate = 176400,
                                   .blockAlign = 4,
                                   .bitsPerSample = 16,
                                   .extraSize = 'L' | 'I' << 8,
                                   .riffSize = 4 + 16 + 24 + 12 + 24 + 408,
                                   .dataOffset = 12 + 16 + 24 + 12 + 24 + 8,
                                   .declaredDataBytes = 400,
                                   .dataBytes = 400};
        cases.push_back({"odd chunks padded; the first fmt counts", makeWav(s), true, want});
    }
    {
        // A data chunk before the format is passed over for the one after it.
        const auto early = chunk("data", patternBytes(6));
        // The early 6-byte data chunk takes 14 bytes before fmt, so the later data's samples start
        // at 12 + 14 + 24 + 8 = 58.
        WavLayout want = WavLayout{.formatTag = 1,
                                   .channels = 2,
                                   .sampleRate = 44100,
                                   .byteRate = 176400,
                                   .blockAlign = 4,
                                   .bitsPerSample = 16,
                                   .extraSize = da,
                                   .riffSize = 4 + 14 + 24 + 16,
                                   .dataOffset = 12 + 14 + 24 + 8,
                                   .declaredDataBytes = 8,
                                   .dataBytes = 8};
        cases.push_back({"data before fmt, and again after it",
                         makeRiff({early, testsupport::fmtChunk(plain), chunk("data", patternBytes(8))}), true, want});
    }
    {
        WavContents s = plain;
        // The declared size is recorded as is, while dataBytes stays at the 400 bytes present.
        s.dataDeclaredSize = 100000;
        WavLayout want = cases[0].layout;
        want.declaredDataBytes = 100000;
        cases.push_back({"a data size past the file's end counts what is there", makeWav(s), true, want});
    }
    {
        // As a decoder leaves it while it writes, or once past 4 GiB it has wrapped.
        WavContents s = plain;
        // A RIFF size of 4 covers only the form type; the reader must still walk the chunks after
        // it and report the declared value.
        s.riffDeclaredSize = 4;
        WavLayout want = cases[0].layout;
        want.riffSize = 4;
        cases.push_back({"a RIFF size short of its chunks bounds nothing", makeWav(s), true, want});
    }
    {
        WavContents s = plain;
        // With the only data chunk ahead of fmt, there is no data after the format, so the file is
        // refused.
        s.dataBeforeFmt = true;
        cases.push_back({"fmt after data", makeWav(s), false, {}});
    }
    cases.push_back({"no fmt", makeRiff({chunk("data", patternBytes(400))}), false, {}});
    cases.push_back({"no data", makeRiff({testsupport::fmtChunk(plain), chunk("LIST", patternBytes(400))}), false, {}});
    cases.push_back({"a fmt of 14 bytes", makeRiff({shortFormat, chunk("data", patternBytes(400))}), false, {}});
    {
        std::vector<uint8_t> cut = makeWav(plain);
        // The 30 bytes kept are the 12-byte RIFF header, the 8-byte fmt header and 10 of its 16
        // body bytes.
        cut.resize(12 + 8 + 10);
        cases.push_back({"cut inside fmt", cut, false, {}});
    }
    cases.push_back(
        {"extensible of a float sub-format", makeRiff({floatFormat, chunk("data", patternBytes(400))}), false, {}});
    {
        WavContents s = plain;
        // Format tag 3 with 32-bit samples is refused, since only integer PCM is read.
        s.formatTag = 3;
        s.bitsPerSample = 32;
        cases.push_back({"floating point", makeWav(s), false, {}});
    }
    {
        WavContents s = plain;
        s.channels = 0;
        cases.push_back({"no channels", makeWav(s), false, {}});
    }
    {
        WavContents s = plain;
        s.riffId = "RIFX";
        cases.push_back({"not RIFF", makeWav(s), false, {}});
    }
    {
        WavContents s = plain;
        s.formType = "AVI ";
        cases.push_back({"another RIFF form", makeWav(s), false, {}});
    }
    cases.push_back({"empty file", {}, false, {}});

    TempDir dir;
    // The file name has non-ASCII bytes, a space and double quotes, so the reader must open paths
    // that are not plain ASCII.
    const std::string path = dir.file("r\xC3\xA9sum\xC3\xA9 \"tmp\".wav");
    WavLayout layout;  // reused: a refusal must not leave the last case's fields behind
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(path, c.file);
        EXPECT_EQ(ReadWavLayout(path, &layout), c.read);
        // For refused cases c.layout is default-constructed, so this also checks that the previous
        // case's fields were cleared.
        expectLayout(layout, c.layout);
    }
    EXPECT_FALSE(ReadWavLayout(dir.file("missing.wav"), &layout));
    // A directory path must be refused like a missing file.
    EXPECT_FALSE(ReadWavLayout(dir.path, &layout)) << "a folder";
}

// A chunk of almost 4 GiB before the data puts it past 32-bit offsets (a sparse file).
TEST(WavHeader, ReachesChunksPast4GiB)
{
    TempDir dir;
    const std::string path = dir.file("long.wav");
    testsupport::WavContents plain;
    // The RIFF size 0xFFFFFFF0 is declared over a file that so far holds only the 12-byte header
    // and the 24-byte fmt chunk.
    std::vector<uint8_t> head = testsupport::makeRiff({testsupport::fmtChunk(plain)}, "WAVE", 0xFFFFFFF0u);
    // This junk chunk header declares 0xFFFFFFFF bytes, an odd size, so its padded length is
    // exactly 2^32.
    const std::vector<uint8_t> junk = {'j', 'u', 'n', 'k', 0xFF, 0xFF, 0xFF, 0xFF};
    head.insert(head.end(), junk.begin(), junk.end());
    testsupport::writeFile(path, head);
    // The junk chunk's odd size is padded: the data chunk follows at 44 + 2^32.
    const uint64_t dataHeader = 44 + (uint64_t(1) << 32);
    std::vector<uint8_t> tail = {'d', 'a', 't', 'a', 0xE8, 0x03, 0, 0};  // declares 1000 bytes
    const std::vector<uint8_t> samples = testsupport::patternBytes(400);
    tail.insert(tail.end(), samples.begin(), samples.end());
    // "r+b" opens the existing file for writing without truncating it. Seeking far past its end
    // and writing leaves a hole that a sparse file need not store.
    FILE* file = fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    const bool written =
        fseeko(file, off_t(dataHeader), SEEK_SET) == 0 && fwrite(tail.data(), 1, tail.size(), file) == tail.size();
    // When the seek, write or close fails, the test is skipped rather than failed.
    if (fclose(file) != 0 || !written)
        GTEST_SKIP() << "this file system cannot make a sparse file past 4 GiB";

    WavLayout layout;
    ASSERT_TRUE(ReadWavLayout(path, &layout));
    // The data offset lies past 2^32, so the reader must keep offsets wider than 32 bits.
    EXPECT_EQ(layout.dataOffset, dataHeader + 8);
    EXPECT_EQ(layout.declaredDataBytes, 1000u);
    // The chunk declares 1000 bytes but only 400 follow its header, and dataBytes counts those.
    EXPECT_EQ(layout.dataBytes, 400u);
    EXPECT_EQ(layout.riffSize, 0xFFFFFFF0u);
}
