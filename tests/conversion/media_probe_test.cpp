// The probe of a source with libavformat and the copy of its AAC track, over the
// fixtures and over containers damaged on purpose (these run under the sanitizers).
#include "conversion/media_probe.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conversion/decoded_wav.h"
#include "conversion/decoder_process.h"
#include "platform/program_path.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::fixture;
using testsupport::TempDir;

namespace {

struct ProbeCase {
    const char* fixture;
    MediaKind kind;
    size_t tracks;
    bool needsCopy;
    int32_t rate;  // of the track to decode
    int32_t channels;
    double seconds;  // its sample count over its rate: priming and padding included
};

// Finds `box` (four letters) in `bytes` after `from`; npos when absent.
size_t findBox(const std::vector<uint8_t>& bytes, const char* box, size_t from = 0)
{
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
        if (memcmp(&bytes[i], box, 4) == 0)
            return i;
    return std::string::npos;
}

void put32be(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

TEST(MediaProbe, TellsEachFixtureByWhatItHolds)
{
    const ProbeCase cases[] = {
        {"tone-44100-stereo.m4a", MediaKind::Aac, 1, false, 44100, 2, 109 * 1024 / 44100.0},
        {"tone-22050-mono.aac", MediaKind::Aac, 1, false, 22050, 1, 55 * 1024 / 22050.0},
        {"tone-48000-5.1.m4a", MediaKind::Aac, 1, false, 48000, 6, 95 * 1024 / 48000.0},
        {"interleaved-video.mp4", MediaKind::Aac, 2, true, 44100, 2, 2.0},
        {"h264-aac.mp4", MediaKind::Aac, 2, true, 44100, 2, 3.0},
        {"audio-first-mpeg4.mp4", MediaKind::Aac, 2, true, 48000, 2, 3.0},
        {"two-audio-tracks.m4a", MediaKind::Aac, 2, true, 44100, 2, 3.0},
        {"tone-96000-stereo.m4a", MediaKind::Aac, 1, false, 96000, 2, 2.0},
        // faad's MP4 reader cannot read movie fragments.
        {"fragmented.m4a", MediaKind::Aac, 1, true, 44100, 2, 2.0},
        // Cover art is no track of its own: faad reads the file itself.
        {"cover-art.m4a", MediaKind::Aac, 2, false, 44100, 2, 1.0},
        {"tone-48000-7.1.m4a", MediaKind::Aac, 1, false, 48000, 8, 2.0},
        // Seven channels are described only inside the stream: copied as a raw stream.
        // (libavformat leaves the count open: 0).
        {"tone-48000-6.1.m4a", MediaKind::Aac, 1, true, 48000, 0, 2.0},
        // A box of 64-bit size stops faad's reader.
        {"voice-memo-64bit-box.m4a", MediaKind::Aac, 1, true, 48000, 1, 48 * 1024 / 48000.0},
        // 22.05 kHz in a video: faad decodes it at twice the rate and needs a frame more.
        {"he-aac-video.mp4", MediaKind::Aac, 2, true, 22050, 1, 78 * 1024 / 22050.0},
        {"alac.m4a", MediaKind::OtherAudio, 1, false, 0, 0, 0},
        {"video-only.mp4", MediaKind::NoAudio, 1, false, 0, 0, 0},
        {"mp3-named.m4a", MediaKind::Mp3File, 1, false, 0, 0, 0},
        {"random-bytes.m4a", MediaKind::NotMedia, 0, false, 0, 0, 0},
        {"cut-off.m4a", MediaKind::Damaged, 0, false, 0, 0, 0},
        {"truncated-multitrack.mp4", MediaKind::Damaged, 0, false, 0, 0, 0},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        MediaProbe probe = ProbeMedia(fixture(c.fixture));
        EXPECT_EQ(probe.kind, c.kind) << DescribeUnconvertible(probe);
        EXPECT_EQ(probe.tracks.size(), c.tracks);
        EXPECT_EQ(probe.needsCopy, c.needsCopy);
        const MediaTrack* track = DecodedTrack(probe);
        if (c.kind != MediaKind::Aac) {
            EXPECT_EQ(track, nullptr);
            EXPECT_EQ(probe.decodeTrack, -1);
            continue;
        }
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->codec, "aac");
        EXPECT_EQ(track->sampleRate, c.rate);
        EXPECT_EQ(track->channels, c.channels);
        // Whole frames: the sample count is the seconds plus the priming frame and
        // what fills the last frame.
        const double counted = static_cast<double>(track->sampleCount) / track->sampleRate;
        // (A fragmented file has no sample table; its count is its length.)
        if (!probe.fragmented) {
            EXPECT_EQ(track->sampleCount % 1024, 0);
        }
        EXPECT_GE(counted, c.seconds - 1e-9);
        EXPECT_LT(counted, c.seconds + 2.0 * 1024 / c.rate + 1e-9);
    }
    // The first AAC track, in the container's order, is the one decoded.
    MediaProbe audioFirst = ProbeMedia(fixture("audio-first-mpeg4.mp4"));
    EXPECT_EQ(audioFirst.decodeTrack, 0);
    MediaProbe videoFirst = ProbeMedia(fixture("h264-aac.mp4"));
    EXPECT_EQ(videoFirst.decodeTrack, 1);
    EXPECT_EQ(videoFirst.tracks[0].codec, "h264");
    EXPECT_FALSE(videoFirst.tracks[0].picture);
    EXPECT_TRUE(ProbeMedia(fixture("cover-art.m4a")).tracks[1].picture);
    EXPECT_TRUE(ProbeMedia(fixture("fragmented.m4a")).fragmented);
    EXPECT_FALSE(ProbeMedia(fixture("tone-44100-stereo.m4a")).fragmented);
}

TEST(MediaProbe, NamesWhatASourceWithoutAacIs)
{
    const struct {
        const char* fixture;
        const char* says;
    } cases[] = {
        {"alac.m4a", "holds ALAC audio, not AAC"},
        {"video-only.mp4", "holds no audio track"},
        {"mp3-named.m4a", "is an MP3 file, not AAC"},
        {"random-bytes.m4a", "is not a media file"},
        {"cut-off.m4a", "is damaged (Invalid data found when processing input)"},
        {"tone-44100-stereo.m4a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeUnconvertible(ProbeMedia(fixture(c.fixture))), c.says) << c.fixture;

    // Cut inside its index (at the end, after the audio): whatever is left of the index
    // lists no track, or no audio track, and the cut is named.
    const std::vector<uint8_t> whole = testsupport::readFile(fixture("tone-44100-stereo.m4a"));
    const std::string moov = "moov";
    const size_t moovAt = size_t(std::search(whole.begin(), whole.end(), moov.begin(), moov.end()) - whole.begin()) - 4;
    ASSERT_LT(moovAt + 300, whole.size());
    TempDir dir;
    for (size_t kept : {moovAt + 8, moovAt + 63, moovAt + 263}) {
        const std::string cut = dir.file("cut.m4a");
        testsupport::writeFile(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + long(kept)));
        EXPECT_EQ(DescribeUnconvertible(ProbeMedia(cut)), "is damaged (the file ends inside the index of its tracks)")
            << kept - moovAt << " bytes of the index";
    }
    MediaProbe missing = ProbeMedia("/nonexistent folder/x.m4a");
    EXPECT_EQ(missing.kind, MediaKind::Unreadable);
    EXPECT_EQ(DescribeUnconvertible(missing), "cannot be read: No such file or directory");
}

TEST(MediaProbe, ANameThatLooksLikeAProtocolIsAFile)
{
    TempDir dir;
    std::string path = dir.file("http:stream é.m4a");
    fs::copy_file(fixture("tone-44100-stereo.m4a"), path);
    EXPECT_EQ(ProbeMedia(path).kind, MediaKind::Aac);
}

// The copy holds the one track, every frame unchanged, and its last frame once more:
// faad decodes from it what it decodes from the source, and one frame more after it
// (the frame that brings out the end of the last one).
TEST(MediaProbe, TheCopyHoldsTheTrackAloneAndOneFrameMore)
{
    TempDir dir;
    const std::string programFolder = platform::executableFolder();
    for (const char* name : {"tone-44100-stereo.m4a", "tone-44100-video.mp4", "two-audio-tracks.m4a"}) {
        SCOPED_TRACE(name);
        MediaProbe source = ProbeMedia(fixture(name));
        ASSERT_EQ(source.kind, MediaKind::Aac);
        const std::string copy = dir.file("copy \"é\".m4a");
        int64_t packets = 0;
        ASSERT_EQ(CopyAudioTrack(fixture(name), source, copy, &packets), "");
        EXPECT_EQ(packets * 1024, DecodedTrack(source)->sampleCount);
        MediaProbe copied = ProbeMedia(copy);
        ASSERT_EQ(copied.kind, MediaKind::Aac);
        EXPECT_TRUE(copied.mp4);
        EXPECT_EQ(copied.tracks.size(), 1u);
        EXPECT_EQ(DecodedTrack(copied)->sampleCount, DecodedTrack(source)->sampleCount + 1024);
        EXPECT_EQ(DecodedTrack(copied)->channels, DecodedTrack(source)->channels);

        WavLayout fromCopy;
        ASSERT_TRUE(DecodeToWav(programFolder, copy.c_str(), dir.file("copy.wav").c_str(), nullptr, nullptr));
        ASSERT_TRUE(ReadWavLayout(dir.file("copy.wav"), &fromCopy));
        EXPECT_NEAR(WavSeconds(fromCopy),
                    static_cast<double>(DecodedTrack(source)->sampleCount) / DecodedTrack(source)->sampleRate, 1e-9);
        if (source.tracks.size() == 1) {
            // faad reads this source itself too: the copy's decode begins with all of it.
            WavLayout fromSource;
            ASSERT_TRUE(
                DecodeToWav(programFolder, fixture(name).c_str(), dir.file("source.wav").c_str(), nullptr, nullptr));
            ASSERT_TRUE(ReadWavLayout(dir.file("source.wav"), &fromSource));
            const std::vector<uint8_t> copyBytes = testsupport::readFile(dir.file("copy.wav"));
            const std::vector<uint8_t> sourceBytes = testsupport::readFile(dir.file("source.wav"));
            ASSERT_EQ(fromCopy.dataBytes, fromSource.dataBytes + 1024 * fromSource.blockAlign);
            EXPECT_TRUE(std::equal(sourceBytes.begin() + static_cast<long>(fromSource.dataOffset), sourceBytes.end(),
                                   copyBytes.begin() + static_cast<long>(fromCopy.dataOffset)));
        }
    }
}

TEST(MediaProbe, ACopyThatCannotBeWrittenSaysWhyAndLeavesNothing)
{
    TempDir dir;
    MediaProbe probe = ProbeMedia(fixture("two-audio-tracks.m4a"));
    EXPECT_EQ(CopyAudioTrack(fixture("two-audio-tracks.m4a"), probe, dir.file("no folder/copy.m4a")),
              "No such file or directory");
    MediaProbe none = ProbeMedia(fixture("alac.m4a"));
    EXPECT_NE(CopyAudioTrack(fixture("alac.m4a"), none, dir.file("copy.m4a")), "");
    EXPECT_FALSE(fileExists(dir.file("copy.m4a")));
}

// A full folder is the full-disk test's (convert_entry_test.cpp, on a small tmpfs).

// Damaged containers: cut at several points, random bytes after a valid start, and
// sample tables that claim more samples than any file holds. The probe and the copy
// must answer (a kind, a reason or a copy) without a sanitizer report or a hang.
TEST(MediaProbe, DamagedContainersAreProbedAndCopiedSafely)
{
    TempDir dir;
    struct Damaged {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damaged> damaged;
    std::mt19937 random(12);
    for (const char* name : {"h264-aac.mp4", "two-audio-tracks.m4a", "tone-22050-mono.aac", "faststart-half.m4a",
                             "tone-48000-7.1.m4a", "fragmented.m4a"}) {
        const std::vector<uint8_t> whole = testsupport::readFile(fixture(name));
        for (double at : {0.0, 0.01, 0.1, 0.33, 0.5, 0.75, 0.97, 0.999}) {
            const size_t size = static_cast<size_t>(whole.size() * at);
            damaged.push_back({std::string(name) + " cut at " + std::to_string(size),
                               std::vector<uint8_t>(whole.begin(), whole.begin() + size)});
        }
        for (size_t keep : {size_t(8), size_t(64), size_t(700), whole.size() / 2}) {
            std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::min(keep, whole.size()));
            for (size_t i = 0; i < 4096; ++i)
                bytes.push_back(static_cast<uint8_t>(random()));
            damaged.push_back({std::string(name) + " random after " + std::to_string(keep), bytes});
        }
        // Sample tables that claim some 2^31 samples (or sizes, or chunks).
        for (const char* box : {"stts", "stsz", "stsc", "stco", "mdhd"}) {
            for (size_t at = findBox(whole, box); at != std::string::npos; at = findBox(whole, box, at + 4)) {
                std::vector<uint8_t> bytes = whole;
                // stts/stsc/stco: the entry count; stsz: the sample count; mdhd: the duration.
                const size_t field = std::string(box) == "stsz"   ? at + 12
                                     : std::string(box) == "mdhd" ? at + 20
                                                                  : at + 8;
                if (field + 4 > bytes.size())
                    continue;
                put32be(bytes, field, 0x7FFFFFFF);
                damaged.push_back({std::string(name) + " huge " + box + " at " + std::to_string(at), bytes});
            }
        }
    }
    ASSERT_GT(damaged.size(), 80u);
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.name);
        const std::string path = dir.file("damaged.m4a");
        testsupport::writeFile(path, d.bytes);
        MediaProbe probe = ProbeMedia(path);
        if (probe.kind != MediaKind::Aac) {
            EXPECT_NE(DescribeUnconvertible(probe), "");
            continue;
        }
        const MediaTrack* track = DecodedTrack(probe);
        ASSERT_NE(track, nullptr);
        EXPECT_GE(track->sampleCount, 0);
        const std::string copy = dir.file("copy.m4a");
        const std::string failure = CopyAudioTrack(path, probe, copy);
        EXPECT_EQ(fileExists(copy), failure.empty()) << failure;
        fs::remove(copy);
    }
}
