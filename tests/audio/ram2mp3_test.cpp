// RAM2MP3 with the real encoder module (lame_enc.so next to this test program):
// the MP3 is decoded again and checked for rate, channels, length and pitch.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <vector>

#include "audio/encoder_binding.h"
#include "audio/mp3_encoder.h"
#include "mp3_decode.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

namespace {

using testsupport::pcmFormat;

// Wraps the vector's storage without copying it, so the vector must outlive the buffer.
AudioBuffer bufferOf(std::vector<uint8_t>& bytes)
{
    return AudioBuffer{bytes.data(), static_cast<uint32_t>(bytes.size()), 0};
}

// Collects every percentage passed to the progress callback. It is global because the callback is
// a plain function pointer with no user data, and SetUp clears it before each test.
std::vector<int32_t> g_progress;
int32_t recordProgress(int32_t percent)
{
    g_progress.push_back(percent);
    return 1;
}

class Ram2Mp3Real : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here stops the test body, so no test runs against an unbound encoder.
        ASSERT_NE(encoderBinding().library, nullptr)
            << "lame_enc.so was not bound from " << encoderBinding().hostFolder;
        g_progress.clear();
    }
    testsupport::TempDir dir;
};

TEST_F(Ram2Mp3Real, ToneAt44100StereoDecodesToTheSameToneAndLength)
{
    // Two seconds of a 1 kHz tone. The quoted, spaced and non-ASCII file name exercises how the
    // output path is handled. Both bitrates write the same file, so the second pass replaces the
    // first.
    const size_t frames = 2 * 44100;
    std::vector<uint8_t> pcm = mp3test::stereoTone(1000.0, 44100, frames);
    AudioBuffer in = bufferOf(pcm);
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    const std::string out = dir.file("tone \"1 kHz\" ä.mp3");
    for (uint32_t bitrate : {128u, 32u}) {
        ASSERT_EQ(RAM2MP3(&in, 1.0, &f, bitrate, 0, out.c_str(), recordProgress), 1);
        const mp3test::DecodedMp3 mp3 = mp3test::decodeMp3(out);
        ASSERT_TRUE(mp3.ok) << mp3.error;
        EXPECT_EQ(mp3.rate, 44100);
        EXPECT_EQ(mp3.channels, 2);
        EXPECT_EQ(mp3.mode, MPG123_M_STEREO);
        EXPECT_EQ(mp3.version, MPG123_1_0);
        EXPECT_EQ(mp3.bitrate, static_cast<int>(bitrate));
        EXPECT_TRUE(mp3.sameHeaderEverywhere);
        EXPECT_TRUE(mp3.flags & MPG123_ORIGINAL);
        EXPECT_FALSE(mp3test::startsWithInfoTag(out));
        // Encoder delay and padding add at most a few frames of 1152.
        EXPECT_GE(mp3.frames(), frames);
        EXPECT_LE(mp3.frames(), frames + 3 * 1152);
        // The first and last 4410 frames (0.1 s each) are left out of the pitch measurement so the
        // encoder's delay and edges do not count. 10 Hz is a 1 % tolerance.
        EXPECT_NEAR(mp3test::toneFrequency(mp3.samples, 2, 0, 4410, frames - 4410, 44100), 1000.0, 10.0);
        EXPECT_NEAR(mp3test::toneFrequency(mp3.samples, 2, 1, 4410, frames - 4410, 44100), 1000.0, 10.0);
    }
}

TEST_F(Ram2Mp3Real, LowRateMonoEightBitIsBroughtToStereoAt44100)
{
    // Unsigned 8-bit PCM centred on 128 with amplitude 90. One second at 22050 Hz must come back
    // as at least 44100 stereo frames at 44100 Hz, and the 440 Hz tone must keep its pitch within
    // 1 %.
    const size_t frames = 22050;  // one second
    std::vector<uint8_t> pcm(frames);
    for (size_t i = 0; i < frames; ++i)
        pcm[i] = static_cast<uint8_t>(128 + std::lround(90 * std::sin(2 * M_PI * 440.0 * i / 22050.0)));
    AudioBuffer in = bufferOf(pcm);
    const WAVEFORMATEX f = pcmFormat(22050, 8, 1);
    const std::string out = dir.file("mono 8-bit.mp3");
    ASSERT_EQ(RAM2MP3(&in, 1.0, &f, 128, 0, out.c_str(), nullptr), 1);
    const mp3test::DecodedMp3 mp3 = mp3test::decodeMp3(out);
    ASSERT_TRUE(mp3.ok) << mp3.error;
    EXPECT_EQ(mp3.rate, 44100);
    EXPECT_EQ(mp3.channels, 2);
    EXPECT_GE(mp3.frames(), 44100u);
    EXPECT_LE(mp3.frames(), 44100u + 3 * 1152);
    EXPECT_NEAR(mp3test::toneFrequency(mp3.samples, 2, 0, 4410, 44100 - 4410, 44100), 440.0, 4.4);
}

TEST_F(Ram2Mp3Real, SpeedTwoHalvesTheLengthAndDoublesThePitch)
{
    // At speed 2.0, three seconds of 500 Hz must come back as about 1.5 s (66150 frames) of 1000
    // Hz.
    const size_t frames = 3 * 44100;
    std::vector<uint8_t> pcm = mp3test::stereoTone(500.0, 44100, frames);
    AudioBuffer in = bufferOf(pcm);
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    const std::string out = dir.file("fast.mp3");
    ASSERT_EQ(RAM2MP3(&in, 2.0, &f, 128, 0, out.c_str(), nullptr), 1);
    const mp3test::DecodedMp3 mp3 = mp3test::decodeMp3(out);
    ASSERT_TRUE(mp3.ok) << mp3.error;
    EXPECT_GE(mp3.frames(), frames / 2);
    EXPECT_LE(mp3.frames(), frames / 2 + 3 * 1152);
    EXPECT_NEAR(mp3test::toneFrequency(mp3.samples, 2, 0, 4410, frames / 2 - 4410, 44100), 1000.0, 10.0);
}

TEST_F(Ram2Mp3Real, InfoTagOnlyWhenAskedAndTheMp3StillDecodes)
{
    std::vector<uint8_t> pcm = mp3test::stereoTone(1000.0, 44100, 44100);
    AudioBuffer in = bufferOf(pcm);
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    const std::string tagged = dir.file("tagged.mp3");
    // The fifth argument is 1 here, and the file must begin with the tag frame. Every other test
    // passes 0.
    ASSERT_EQ(RAM2MP3(&in, 1.0, &f, 128, 1, tagged.c_str(), nullptr), 1);
    EXPECT_TRUE(mp3test::startsWithInfoTag(tagged));
    const mp3test::DecodedMp3 mp3 = mp3test::decodeMp3(tagged);
    ASSERT_TRUE(mp3.ok) << mp3.error;
    // With the tag the decoder trims the encoder's delay and padding exactly.
    EXPECT_EQ(mp3.frames(), 44100u);
}

TEST_F(Ram2Mp3Real, ProgressOfA200000ByteInput)
{
    // 50000 stereo 16-bit frames make the 200000 bytes named in the test. The exact sequence of
    // reported percentages is pinned, including the closing 0 after 100.
    std::vector<uint8_t> pcm = mp3test::stereoTone(700.0, 44100, 50000);
    AudioBuffer in = bufferOf(pcm);
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    const std::string out = dir.file("progress.mp3");
    ASSERT_EQ(RAM2MP3(&in, 1.0, &f, 64, 0, out.c_str(), recordProgress), 1);
    EXPECT_EQ(g_progress, (std::vector<int32_t>{0, 32, 65, 98, 100, 0}));
}

TEST_F(Ram2Mp3Real, OutputThatCannotBeCreatedGivesZeroWithoutAMessage)
{
    std::vector<uint8_t> pcm(4000, 0);
    AudioBuffer in = bufferOf(pcm);
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    // The parent folder does not exist, so the output cannot be opened. Both entry points must
    // fail without a message on stderr and without any progress call.
    const std::string out = dir.file("no such folder/x.mp3");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ram2mp3Detailed(&in, 1.0, &f, 128, 0, out.c_str(), recordProgress), Ram2Mp3Outcome::CannotCreateOutput);
    EXPECT_EQ(RAM2MP3(&in, 1.0, &f, 128, 0, out.c_str(), recordProgress), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(g_progress.empty());
}

TEST_F(Ram2Mp3Real, BitrateTheEncoderRefusesLeavesNoFile)
{
    std::vector<uint8_t> pcm(4000, 0);
    AudioBuffer in = bufferOf(pcm);
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    const std::string out = dir.file("refused.mp3");
    // 100 kbit/s is not one of the standard MPEG-1 layer III bitrates.
    EXPECT_EQ(ram2mp3Detailed(&in, 1.0, &f, 100, 0, out.c_str(), recordProgress), Ram2Mp3Outcome::EncoderFailed);
    EXPECT_FALSE(testsupport::fileExists(out));
    EXPECT_TRUE(g_progress.empty());
}

// Runs in a child process: a file-size limit makes the writes fail the way a full
// disk does. Exits 0 when RAM2MP3 reported the failed write and left no file.
void encodeIntoFullDisk(const AudioBuffer* in, const WAVEFORMATEX* f, const std::string& out)
{
    // With SIGXFSZ ignored, a write past the 20000-byte limit fails with an error instead of
    // killing the process. Ten seconds at 128 kbit/s is about 160000 bytes, well past the limit.
    // _exit leaves the child without running test teardown.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {};
    limit.rlim_cur = 20000;
    limit.rlim_max = 20000;
    setrlimit(RLIMIT_FSIZE, &limit);
    const Ram2Mp3Outcome outcome = ram2mp3Detailed(in, 1.0, f, 128, 1, out.c_str(), nullptr);
    const bool gone = access(out.c_str(), F_OK) != 0;
    _exit(outcome == Ram2Mp3Outcome::WriteFailed && gone ? 0 : 1);
}

TEST_F(Ram2Mp3Real, FullDiskRemovesThePartialFile)
{
    std::vector<uint8_t> pcm = mp3test::stereoTone(1000.0, 44100, 10 * 44100);
    AudioBuffer in = bufferOf(pcm);
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    const std::string out = dir.file("full disk.mp3");
    // EXPECT_EXIT runs the encode in a child process, so the file-size limit never reaches the
    // test program. The parent then checks again that no file is left.
    EXPECT_EXIT(encodeIntoFullDisk(&in, &f, out), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(testsupport::fileExists(out));
}

TEST_F(Ram2Mp3Real, EmptyInputGivesAValidShortFile)
{
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    // No data and size 0: the encoder still writes a file, and progress goes straight from 0 to
    // 100 and back to 0.
    AudioBuffer in = {nullptr, 0, 0};
    const std::string out = dir.file("empty.mp3");
    ASSERT_EQ(RAM2MP3(&in, 1.0, &f, 128, 0, out.c_str(), recordProgress), 1);
    EXPECT_EQ(g_progress, (std::vector<int32_t>{0, 100, 0}));
    EXPECT_TRUE(testsupport::fileExists(out));
}

}  // namespace
