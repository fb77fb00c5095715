// The Info tag of a joined MP3: completed from LAME's tag of one of its streams with
// the file's totals, it must be what LAME writes for one stream, byte for byte.
#include "conversion/lame_tag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "conversion/mp3_splice.h"
#include "lame_stream.h"
#include "support/test_support.h"

namespace {

// Two tones and some noise, each channel its own: deterministic.
std::vector<int16_t> music(size_t frames)
{
    std::vector<int16_t> samples(frames * 2);
    uint32_t noise = 777;
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        noise = noise * 1664525u + 1013904223u;
        samples[2 * i] =
            static_cast<int16_t>(6000 * std::sin(2 * M_PI * 330 * t) + (static_cast<int>(noise >> 20) - 2048));
        samples[2 * i + 1] = static_cast<int16_t>(5000 * std::sin(2 * M_PI * 1210 * t));
    }
    return samples;
}

}  // namespace

// LAME's own tag with every total spoiled, completed from the frames after it, is
// LAME's tag again: counts, seek table, padding, music length and CRC, tag CRC.
TEST(LameTag, CompletingLamesTagFromTheTotalsGivesItBackByteForByte)
{
    testsupport::TempDir dir;
    for (uint32_t kbps : {256u, 128u, 64u}) {
        for (size_t frames : {size_t(44100 * 3 + 17), size_t(1152 * 400)}) {
            SCOPED_TRACE(std::to_string(kbps) + " kbit/s, " + std::to_string(frames) + " samples");
            const std::vector<int16_t> input = music(frames);
            encodeInOneStream(input, kbps, dir.file("one.mp3"));
            const std::vector<uint8_t> file = testsupport::readFile(dir.file("one.mp3"));
            const LameTag lames = ReadLameTag(file.data(), file.size());
            ASSERT_TRUE(lames.found);
            EXPECT_TRUE(lames.info);
            EXPECT_TRUE(lames.tagCrcMatches);
            EXPECT_EQ(lames.encoder, "LAME3.100");
            EXPECT_EQ(lames.delay, 576);

            std::vector<uint8_t> tag(file.begin(), file.begin() + static_cast<long>(lames.frameBytes));
            const std::vector<uint8_t> audio(file.begin() + static_cast<long>(lames.frameBytes), file.end());
            // Spoil what the totals give: counts, seek table, padding, length, CRCs.
            for (size_t at = 36 + 8; at < 36 + 116; ++at)
                tag[at] = 0xA5;
            for (size_t at : {156 + 23, 156 + 28, 156 + 29, 156 + 30, 156 + 31, 156 + 32, 156 + 33, 156 + 34, 156 + 35})
                tag[at] = 0x5A;
            tag[156 + 22] =
                static_cast<uint8_t>((tag[156 + 22] & 0xF0) | 0x0A);  // the padding's half; the delay's stays
            StreamFrames cut;
            ASSERT_TRUE(CutIntoFrames(audio, 0, cut));
            LameTagTotals totals;
            totals.frames = static_cast<uint32_t>(cut.count());
            totals.streamBytes = file.size();
            totals.kbps = kbps;
            totals.padding = static_cast<uint32_t>(cut.count() * 1152 - 576 - frames);
            totals.musicCrc = Crc16(audio.data(), audio.size());
            ASSERT_TRUE(CompleteLameTag(tag, totals));
            for (size_t i = 0; i < tag.size(); ++i) {
                ASSERT_EQ(tag[i], file[i]) << "byte " << i;
            }
        }
    }
}

TEST(LameTag, OnlyALameTagIsCompleted)
{
    testsupport::TempDir dir;
    encodeInOneStream(music(44100), 128, dir.file("one.mp3"));
    const std::vector<uint8_t> file = testsupport::readFile(dir.file("one.mp3"));
    const LameTag tag = ReadLameTag(file.data(), file.size());
    ASSERT_TRUE(tag.found);
    // An audio frame holds no tag.
    std::vector<uint8_t> audioFrame(file.begin() + static_cast<long>(tag.frameBytes),
                                    file.begin() + static_cast<long>(2 * tag.frameBytes));
    EXPECT_FALSE(ReadLameTag(audioFrame.data(), audioFrame.size()).found);
    LameTagTotals totals;
    EXPECT_FALSE(CompleteLameTag(audioFrame, totals));
    // Padding past the field's 12 bits is refused, and the tag left as it was.
    std::vector<uint8_t> frame(file.begin(), file.begin() + static_cast<long>(tag.frameBytes));
    const std::vector<uint8_t> before = frame;
    totals.padding = 4096;
    EXPECT_FALSE(CompleteLameTag(frame, totals));
    EXPECT_EQ(frame, before);
    // Cut short, it is no tag either.
    EXPECT_FALSE(ReadLameTag(file.data(), 100).found);
}
