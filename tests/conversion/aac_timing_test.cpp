// Where the source's audio lies: the container's statement (edit list, iTunSMPB, the
// track's length) read from the fixtures, and turned into frames of faad's WAV.
#include "conversion/aac_timing.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

TEST(AacTiming, ReadsWhatEachContainerStates)
{
    struct Case {
        const char* fixture;
        int trackId;
        uint32_t timescale;
        int64_t start;
        int64_t length;  // -1: not stated
        const char* statedBy;
    };
    const Case cases[] = {
        // ffmpeg's edit list: 1,024 of priming, its duration in milliseconds (2,267 ms,
        // rounded down): the media's end is the audio's.
        {"chirp-44100-stereo.m4a", 1, 44100, 1024, 100000, "an edit list"},
        {"chirp-48000-stereo.m4a", 1, 48000, 1024, 108000, "an edit list"},
        {"chirp-itunes-priming.m4a", 1, 44100, 2112, 100000, "an edit list"},
        {"chirp-itunsmpb.m4a", 1, 44100, 0, -1, ""},
        // The audio of a video: the second track; its edit presents all its media.
        {"he-aac-video.mp4", 2, 22050, 0, 79872, "an edit list"},
        {"voice-memo-64bit-box.m4a", 1, 48000, 0, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        AacTiming timing;
        ASSERT_TRUE(ReadMp4Timing(testsupport::fixture(c.fixture), c.trackId, timing));
        EXPECT_EQ(timing.timescale, c.timescale);
        EXPECT_EQ(timing.start, c.start);
        EXPECT_EQ(timing.length, c.length);
        EXPECT_EQ(timing.statedBy, c.statedBy);
    }
    AacTiming timing;
    EXPECT_FALSE(ReadMp4Timing(testsupport::fixture("chirp-44100-stereo.m4a"), 7, timing)) << "no such track";
    EXPECT_FALSE(ReadMp4Timing(testsupport::fixture("tone-22050-mono.aac"), 1, timing)) << "no MP4";
    // Movie fragments: the header states no length.
    ASSERT_TRUE(ReadMp4Timing(testsupport::fixture("fragmented-with-video.mp4"), 2, timing));
    EXPECT_EQ(timing.mediaLength, 0);
}

TEST(AacTiming, ReadsITunesPrimingPaddingAndLength)
{
    int64_t priming = 0, padding = 0, length = 0;
    EXPECT_TRUE(ParseITunSmpb(" 00000000 00000840 000001CA 00000000003F1E76 00000000 00000000 00000000 00000000",
                              &priming, &padding, &length));
    EXPECT_EQ(priming, 2112);
    EXPECT_EQ(padding, 458);
    EXPECT_EQ(length, 0x3F1E76);
    for (const char* text : {"", "hello", " 00000000 00000840", " 00000000 00000840 000001CA 0000000000000000",
                             " 00000000 0000084G 000001CA 00000000003F1E76"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseITunSmpb(text, &priming, &padding, &length));
    }
}

TEST(AacTiming, TrimsFaadsWavToTheStatedAudio)
{
    struct Case {
        const char* what;
        AacTiming timing;
        uint32_t wavRate;
        int64_t offset;
        uint64_t frames;
    };
    auto timing = [](uint32_t scale, int64_t media, int64_t start, int64_t length, int32_t rate, bool sbr = false) {
        AacTiming t;
        t.timescale = scale;
        t.mediaLength = media;
        t.start = start;
        t.length = length;
        t.containerRate = rate;
        t.sbr = sbr;
        return t;
    };
    AacTiming raw;
    raw.raw = true;
    const Case cases[] = {
        {"a raw stream: all faad writes", raw, 44100, 0, kAllFrames},
        // faad drops the first frame: ffmpeg's 1,024 of priming are gone already.
        {"ffmpeg's priming", timing(44100, 101376, 1024, 100000, 44100), 44100, 0, 100000},
        {"iTunes' priming: 1,088 of it left", timing(44100, 102400, 2112, 100000, 44100), 44100, 1088, 100000},
        // No statement: the whole track from its first sample, which faad does not give.
        {"the whole track", timing(48000, 49152, 0, -1, 48000), 48000, -1024, 49152},
        // A 22.05 kHz track faad writes at twice the rate, 962 samples early.
        {"twice the rate", timing(22050, 79872, 0, 79872, 22050), 44100, -1086, 159744},
        {"SBR signalled", timing(44100, 88064, 2048, 80000, 44100, true), 44100, 962, 80000},
        {"an edit past the media's end", timing(44100, 50000, 1024, 60000, 44100), 44100, 0, 48976},
        {"a media timescale of its own", timing(1000, 2000, 0, -1, 44100), 44100, -1024, 88200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SourceTrim trim = TrimFor(c.timing, c.wavRate);
        EXPECT_EQ(trim.offset, c.offset);
        EXPECT_EQ(trim.frames, c.frames);
    }
}
