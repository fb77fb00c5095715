// The source's audio and nothing else: every convertible fixture's MP3, decoded the
// way a gapless player does (libmpg123 honouring the Info tag), holds exactly the
// audio the container states (the AAC encoder's priming and padding left out) and
// starts at its first sample; two files cut from one tone play back to back without a
// gap. The fixtures are tests/data/README.md's "sample-exact" ones: chirps made by
// ffmpeg (edit list, iTunSMPB, iTunes-style priming, 48 kHz), real files from other
// programs with ffmpeg's decode beside them, and a raw ADTS stream.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "conversion/convert_entry.h"
#include "conversion/private_temp.h"
#include "conversion/tonekit_binding.h"
#include "entry_test_base.h"
#include "platform/program_path.h"
#include "support/sound_check.h"
#include "support/test_support.h"

using testsupport::TempDir;

namespace {

class SampleExact : public EntryTestBase {
protected:
    // Converts the fixture at 128 kbit/s on two streams; the MP3's path.
    std::string convert(const std::string& fixtureName)
    {
        const std::string source = testsupport::copyFixture(fixtureName, dir.file("in é/" + fixtureName));
        const std::string output = dir.file(fixtureName + ".mp3");
        ConvertRequest request = requestFor(source, output);
        request.encoderStreams = 2;
        const ConvertResult result = ConvertEntry(request);
        EXPECT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
        return output;
    }

    TempDir dir;
};

// `samples` at `rate` brought to 44.1 kHz by linear interpolation (for a reference
// decoded at another rate; the resampler's own small error does not move a lag).
std::vector<float> to44100(const std::vector<float>& samples, long rate)
{
    if (rate == 44100)
        return samples;
    const size_t frames = static_cast<size_t>(std::ceil(samples.size() * 44100.0 / rate));
    std::vector<float> out(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double at = n * static_cast<double>(rate) / 44100.0;
        const size_t i = static_cast<size_t>(at);
        const double f = at - i;
        const float a = samples[std::min(i, samples.size() - 1)];
        const float b = samples[std::min(i + 1, samples.size() - 1)];
        out[n] = static_cast<float>(a + (b - a) * f);
    }
    return out;
}

}  // namespace

TEST_F(SampleExact, EveryFixtureDecodesToExactlyTheSourcesAudioFromItsFirstSample)
{
    struct Case {
        const char* fixture;
        size_t frames;          // the source's audio at 44.1 kHz
        size_t tolerance;       // 1 where it was resampled
        const char* reference;  // ffmpeg's decode beside a real file; null: the chirp
        long lagTolerance;      // the resampler puts its outputs up to one sample late
    };
    const Case cases[] = {
        // ffmpeg's AAC: 1,024 samples of priming stated by an edit list (in milliseconds,
        // rounded: the media's end is the audio's), or by iTunSMPB alone.
        {"chirp-44100-stereo.m4a", 100000, 0, nullptr, 0},
        {"chirp-itunsmpb.m4a", 100000, 0, nullptr, 0},
        // iTunes-style priming, 2,112 samples: faad keeps 1,088 of them.
        {"chirp-itunes-priming.m4a", 100000, 0, nullptr, 0},
        {"chirp-48000-stereo.m4a", 99225, 1, nullptr, 1},
        // A video whose 22.05 kHz track faad writes at 44.1 kHz (as HE-AAC): its last
        // 962 samples come only with a frame more, and it runs 1,086 samples early.
        {"he-aac-video.mp4", 159744, 0, "he-aac-video.ref.wav", 0},
        // Movie fragments: no sample table to state a length; no edit list.
        {"fragmented-with-video.mp4", 45056, 0, "fragmented-with-video.ref.wav", 0},
        // A box of 64-bit size, which faad's reader stops at; no edit list: the whole
        // track, 49,152 samples at 48 kHz.
        {"voice-memo-64bit-box.m4a", 45159, 1, "voice-memo-64bit-box.ref.wav", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const soundcheck::DecodedSound mp3 = soundcheck::DecodeMp3(convert(c.fixture));
        ASSERT_EQ(mp3.error, "");
        EXPECT_TRUE(mp3.infoTag);
        EXPECT_EQ(mp3.frameErrors, 0u);
        EXPECT_EQ(mp3.rate, 44100);
        EXPECT_NEAR(static_cast<double>(mp3.frames()), static_cast<double>(c.frames), static_cast<double>(c.tolerance));
        std::vector<std::vector<float>> references;
        std::vector<std::vector<float>> decoded;
        if (c.reference) {
            const soundcheck::Sound reference = soundcheck::ReadWav(testsupport::fixture(c.reference));
            ASSERT_EQ(reference.error, "");
            references.push_back(to44100(soundcheck::Mono(reference), reference.rate));
            decoded.push_back(soundcheck::Mono(mp3));
        } else {
            references.push_back(soundcheck::Chirp(200, 300, 44100, c.frames));
            references.push_back(soundcheck::Chirp(300, 200, 44100, c.frames));
            decoded.push_back(soundcheck::Channel(mp3, 0));
            decoded.push_back(soundcheck::Channel(mp3, 1));
        }
        for (size_t k = 0; k < references.size(); ++k) {
            const soundcheck::Alignment at = soundcheck::BestOffset(references[k], decoded[k], 4000);
            EXPECT_LE(std::labs(at.lag), c.lagTolerance) << "channel " << k;
            EXPECT_GT(at.correlation, 0.9) << "channel " << k;
        }
    }
}

// A raw ADTS stream states no priming: its MP3 holds what faad writes, as every
// decoder gives it (tests/data/README.md: 442,368 bytes of 44.1 kHz stereo).
TEST_F(SampleExact, ARawStreamKeepsWhatTheDecoderWrites)
{
    const soundcheck::DecodedSound mp3 = soundcheck::DecodeMp3(convert("tone-22050-mono.aac"));
    ASSERT_EQ(mp3.error, "");
    EXPECT_TRUE(mp3.infoTag);
    EXPECT_EQ(mp3.frames(), 442368u / 4);
}

// One tone cut into two files at a sample that is no frame edge: their MP3s, played
// one after the other, are the tone with neither gap nor overlap, the second starting
// in the tone's phase where the first ended.
TEST_F(SampleExact, TwoFilesCutFromOneTonePlayBackToBackWithoutAGap)
{
    const soundcheck::DecodedSound first = soundcheck::DecodeMp3(convert("gapless-part1.m4a"));
    const soundcheck::DecodedSound second = soundcheck::DecodeMp3(convert("gapless-part2.m4a"));
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(second.error, "");
    ASSERT_EQ(first.frames(), 66666u);
    ASSERT_EQ(second.frames(), 65634u);
    for (const auto& [part, start] : {std::pair{&first, size_t(0)}, std::pair{&second, size_t(66666)}}) {
        const soundcheck::Alignment at = soundcheck::BestOffset(soundcheck::Sine(440, 44100, start, part->frames()),
                                                                soundcheck::Channel(*part, 0), 2);
        EXPECT_EQ(at.lag, 0) << "part from sample " << start;
    }
    std::vector<float> joined = soundcheck::Channel(first, 0);
    const std::vector<float> rest = soundcheck::Channel(second, 0);
    joined.insert(joined.end(), rest.begin(), rest.end());
    // Where the two play on, the step from one sample to the next stays far from what
    // a gap would make: the tone's own level there, 0.36 (it steps 0.031 at most).
    // Coding a tone that a cut ends or starts abruptly leaves its mark on both sides of
    // the cut: faad's own decode of the two AAC files steps 0.10 there, the MP3s 0.16;
    // a gap or overlap of even one sample shows in the lengths and lags above.
    const soundcheck::Step atJoint = soundcheck::LargestStep(joined, 66666 - 2, 66666 + 2);
    EXPECT_LT(atJoint.size, 0.25f);
    const soundcheck::SnrReport sound =
        soundcheck::WindowSnr(soundcheck::Sine(440, 44100, 0, joined.size()), joined, 44100, 0.05);
    EXPECT_GT(sound.worstDb, 10.0) << "the worst window starts at " << sound.windows[sound.worst].start;
}
