// An album's loudness: EBU R128's gating over the blocks of several tracks, held to
// libebur128's own measurement of them together; what a file gives its album, through
// the file a worker hands it over in; and the album's ReplayGain written into MP3s
// converted with its placeholders, in place.
#include "conversion/album_gain.h"

#include <gtest/gtest.h>

#include <ebur128.h>
#include <math.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "conversion/convert_entry.h"
#include "conversion/decoder_process.h"
#include "conversion/lame_tag.h"
#include "conversion/loudness.h"
#include "conversion/private_temp.h"
#include "conversion/tonekit_binding.h"
#include "entry_test_base.h"
#include "mp3_tag_probe.h"
#include "platform/program_path.h"
#include "support/sound_check.h"
#include "support/test_support.h"

using testsupport::readFile;
using testsupport::TempDir;

namespace {

struct StateFree {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Ebur128 = std::unique_ptr<ebur128_state, StateFree>;

// Stereo 44.1 kHz audio: a sine of `amplitude` (0: silence) with noise of `noise`.
std::vector<int16_t> sound(double seconds, double amplitude, double noise, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const size_t frames = static_cast<size_t>(seconds * 44100);
    std::vector<int16_t> samples(2 * frames);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < 2; ++c) {
            const double value = amplitude * sin(2 * M_PI * 440.0 * double(i) / 44100) + noise * gauss(random);
            samples[2 * i + c] = static_cast<int16_t>(lrint(std::max(-1.0, std::min(0.999, value)) * 32767));
        }
    return samples;
}

// `track`, fed to a meter that keeps its blocks in uneven pieces, and measured.
Loudness measured(const std::vector<int16_t>& track)
{
    LoudnessMeter meter(true);
    size_t at = 0;
    for (size_t piece = 1000; at < track.size() / 2; piece = piece * 7 % 9973 + 1) {
        const size_t frames = std::min(piece, track.size() / 2 - at);
        EXPECT_TRUE(meter.add(track.data() + 2 * at, frames));
        at += frames;
    }
    return TrackLoudness({&meter});
}

Ebur128 reference(const std::vector<int16_t>& track)
{
    Ebur128 state(ebur128_init(2, 44100, EBUR128_MODE_I));
    EXPECT_EQ(ebur128_add_frames_short(state.get(), track.data(), track.size() / 2), EBUR128_SUCCESS);
    return state;
}

double togetherLufs(const std::vector<Ebur128>& states)
{
    std::vector<ebur128_state*> raw;
    for (const Ebur128& state : states)
        raw.push_back(state.get());
    double lufs = 0;
    EXPECT_EQ(ebur128_loudness_global_multiple(raw.data(), raw.size(), &lufs), EBUR128_SUCCESS);
    return lufs;
}

}  // namespace

// The album's gating, over tracks loud and quiet, with faint audio (below the relative
// gate) and silence (below the absolute one), and one shorter than a block, is libebur128's over the same tracks; one
// track alone is its own loudness; pieces joined keep their blocks in order.
TEST(AlbumLoudness, IsEbuR128GatingOverTheBlocksOfEveryTrack)
{
    std::vector<int16_t> loud = sound(6.3, 0.5, 0.05, 1);
    // Quieter, then below the relative gate, then below the absolute one.
    std::vector<int16_t> quiet = sound(4.1, 0.2, 0.002, 2);
    const std::vector<int16_t> faint = sound(1.5, 0.01, 0, 6);
    const std::vector<int16_t> silence = sound(2.0, 0, 0, 3);
    quiet.insert(quiet.end(), faint.begin(), faint.end());
    quiet.insert(quiet.end(), silence.begin(), silence.end());
    std::vector<int16_t> brief = sound(0.3, 0.3, 0, 4);

    const Loudness loudAlone = measured(loud);
    ASSERT_TRUE(loudAlone.measured);
    const Loudness album = AlbumLoudness({&loudAlone});
    ASSERT_TRUE(album.measured);
    EXPECT_NEAR(album.lufs, loudAlone.lufs, 0.01);
    EXPECT_EQ(album.peak, loudAlone.peak);

    std::vector<Ebur128> states;
    for (const auto* track : {&loud, &quiet, &brief})
        states.push_back(reference(*track));
    const Loudness quietAlone = measured(quiet);
    const Loudness briefAlone = measured(brief);
    EXPECT_TRUE(briefAlone.blocks.empty());
    const Loudness all = AlbumLoudness({&loudAlone, &quietAlone, &briefAlone});
    ASSERT_TRUE(all.measured);
    EXPECT_NEAR(all.lufs, togetherLufs(states), 0.01);
    EXPECT_GT(loudAlone.lufs - all.lufs, 0.5) << "the quiet track counts";
    EXPECT_EQ(all.peak, std::max({loudAlone.peak, quietAlone.peak, briefAlone.peak}));

    const Loudness joined = JoinedLoudness({loudAlone, quietAlone});
    EXPECT_NEAR(joined.lufs, AlbumLoudness({&loudAlone, &quietAlone}).lufs, 1e-9);
    std::vector<double> blocks = loudAlone.blocks;
    blocks.insert(blocks.end(), quietAlone.blocks.begin(), quietAlone.blocks.end());
    EXPECT_EQ(joined.blocks, blocks);

    const Loudness silent = measured(silence);
    EXPECT_FALSE(AlbumLoudness({&silent}).measured);
    EXPECT_FALSE(AlbumLoudness({}).measured);
}

// What a worker hands over arrives whole; a file cut short anywhere, or another file,
// is refused.
TEST(AlbumMember, ArrivesWholeThroughItsFileAndADamagedFileIsRefused)
{
    TempDir dir;
    AlbumMember member;
    member.loudness = measured(sound(1.5, 0.4, 0.01, 5));
    member.outputs = {dir.file("Hörbuch \"q\"/01 - Anfang.mp3"), dir.file("Hörbuch \"q\"/02 - Ende.mp3")};
    const std::string path = dir.file("member");
    ASSERT_EQ(SaveAlbumMember(path, member), "");

    AlbumMember back;
    ASSERT_TRUE(LoadAlbumMember(path, &back));
    EXPECT_EQ(back.loudness.measured, member.loudness.measured);
    EXPECT_EQ(back.loudness.lufs, member.loudness.lufs);
    EXPECT_EQ(back.loudness.peak, member.loudness.peak);
    EXPECT_EQ(back.loudness.blocks, member.loudness.blocks);
    EXPECT_EQ(back.outputs, member.outputs);

    const std::vector<uint8_t> whole = readFile(path);
    for (size_t cut : {size_t(0), size_t(5), size_t(20), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        testsupport::writeFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        EXPECT_FALSE(LoadAlbumMember(path, &back));
    }
    std::vector<uint8_t> longer = whole;
    longer.push_back(0);
    testsupport::writeFile(path, longer);
    EXPECT_FALSE(LoadAlbumMember(path, &back));
    EXPECT_FALSE(LoadAlbumMember(dir.file("missing"), &back));
    EXPECT_NE(SaveAlbumMember(dir.file("no folder/member"), member), "");
}

namespace {

class AlbumGainTest : public EntryTestBase {
protected:
    ConvertResult convert(const std::string& source, const std::string& output, bool albumGain)
    {
        ConvertRequest request = requestFor(source, output);
        request.albumGain = albumGain;
        return ConvertEntry(request);
    }

    // libebur128 over the source as faad decodes it, and its sample peak.
    Ebur128 decodedReference(const std::string& source, double* peak)
    {
        const std::string decoded = dir.file("decoded.wav");
        EXPECT_TRUE(DecodeToWav(binFolder, source.c_str(), decoded.c_str(), nullptr, nullptr));
        const soundcheck::Sound sound = soundcheck::ReadWav(decoded);
        EXPECT_EQ(sound.error, "");
        Ebur128 state(ebur128_init(static_cast<unsigned>(sound.channels), static_cast<unsigned long>(sound.rate),
                                   EBUR128_MODE_I));
        EXPECT_EQ(ebur128_add_frames_float(state.get(), sound.samples.data(), sound.frames()), EBUR128_SUCCESS);
        for (float sample : sound.samples)
            *peak = std::max(*peak, double(fabsf(sample)));
        return state;
    }

    TempDir dir;
};

}  // namespace

// Two MP3s converted with the album's placeholders get the album's gain and peak, within
// 0.1 dB of libebur128 over both decoded sources together, in their TXXX frames and in
// their LAME tags (whose CRC still holds); their own track values and audio stay. An
// MP3 without the placeholders, or no MP3, is refused and left as it was.
TEST_F(AlbumGainTest, EachMp3GetsTheLoudnessOfTheDecodedSourcesTogether)
{
    std::vector<Ebur128> references;
    double peak = 0;
    std::vector<std::string> mp3s;
    std::vector<const Loudness*> tracks;
    std::vector<ConvertResult> results;
    for (const char* name : {"tags-full.m4a", "chirp-48000-stereo.m4a"}) {
        const std::string source = testsupport::copyFixture(name, dir.file(std::string("Album ü/") + name));
        mp3s.push_back(dir.file(std::string("Album ü/") + name + ".mp3"));
        results.push_back(convert(source, mp3s.back(), true));
        ASSERT_EQ(results.back().outcome, ConvertOutcome::Converted) << results.back().reason;
        EXPECT_EQ(results.back().outputs, std::vector<std::string>{mp3s.back()});
        references.push_back(decodedReference(source, &peak));
        EXPECT_EQ(ProbeMp3Tags(mp3s.back()).texts.at("TXXX:REPLAYGAIN_ALBUM_GAIN"), kGainPlaceholder);
    }
    for (const ConvertResult& result : results)
        tracks.push_back(&result.loudness);
    const Loudness album = AlbumLoudness(tracks);
    ASSERT_TRUE(album.measured);

    for (const std::string& mp3 : mp3s) {
        SCOPED_TRACE(mp3);
        const Mp3TagProbe before = ProbeMp3Tags(mp3);
        const std::vector<uint8_t> audioBefore = Mp3AudioBytes(mp3);
        ASSERT_EQ(WriteAlbumGain(mp3, album), "");
        const Mp3TagProbe after = ProbeMp3Tags(mp3);
        const double gain = std::stod(after.texts.at("TXXX:REPLAYGAIN_ALBUM_GAIN"));
        EXPECT_NEAR(gain, -18.0 - togetherLufs(references), 0.1);
        EXPECT_NEAR(std::stod(after.texts.at("TXXX:REPLAYGAIN_ALBUM_PEAK")), peak, 0.01);
        EXPECT_EQ(after.texts.at("TXXX:REPLAYGAIN_TRACK_GAIN"), before.texts.at("TXXX:REPLAYGAIN_TRACK_GAIN"));
        EXPECT_EQ(after.bytes, before.bytes);

        const std::vector<uint8_t> audio = Mp3AudioBytes(mp3);
        const LameTag lame = ReadLameTag(audio.data(), audio.size());
        ASSERT_TRUE(lame.found);
        EXPECT_TRUE(lame.tagCrcMatches);
        // Audiophile gain: name 2 (album), originator 3 (measured), a sign bit, tenths of a dB.
        EXPECT_EQ(lame.audiophileGain & 0xFC00, 0x4C00);
        EXPECT_NEAR(((lame.audiophileGain & 0x200) ? -1 : 1) * (lame.audiophileGain & 0x1FF) / 10.0, gain, 0.051);
        const LameTag lameBefore = ReadLameTag(audioBefore.data(), audioBefore.size());
        EXPECT_EQ(lame.radioGain, lameBefore.radioGain);
        ASSERT_EQ(audio.size(), audioBefore.size());
        EXPECT_TRUE(std::equal(audio.begin() + long(lame.frameBytes), audio.end(),
                               audioBefore.begin() + long(lame.frameBytes)));
    }

    const std::string plain = dir.file("plain.mp3");
    ASSERT_EQ(convert(testsupport::fixture("tags-full.m4a"), plain, false).outcome, ConvertOutcome::Converted);
    const std::vector<uint8_t> plainBytes = readFile(plain);
    EXPECT_NE(WriteAlbumGain(plain, album).find("has no places for the album's ReplayGain"), std::string::npos);
    EXPECT_EQ(readFile(plain), plainBytes);
    EXPECT_NE(WriteAlbumGain(dir.file("missing.mp3"), album).find("missing.mp3"), std::string::npos);
}
