/*
 * Decodes an MP3 with libmpg123 into a probe holding its format, the bitrate of each decoded
 * frame, whether any frame is mono, the left channel and the length in seconds. ToneFrequency
 * measures a pure tone from those left samples. ExpectToneMp3 turns a probe into test expectations
 * for a converted tone. A file that cannot be opened or read gives a probe whose opened stays
 * false.
 */
#include "convert_entry_mp3_probe.h"

#include <gtest/gtest.h>

#include <mpg123.h>

Mp3Probe ProbeMp3(const std::string& path)
{
    Mp3Probe probe;
#if MPG123_API_VERSION < 46
    mpg123_init();
#endif
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return probe;
    // Only signed 16-bit output at these rates is allowed, so every decoded buffer can be read as
    // shorts.
    mpg123_format_none(handle);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
        mpg123_delete(handle);
        return probe;
    }
    int encoding = 0;
    if (mpg123_getformat(handle, &probe.rate, &probe.channels, &encoding) != MPG123_OK) {
        mpg123_close(handle);
        mpg123_delete(handle);
        return probe;
    }
    probe.opened = true;
    size_t frames = 0;
    for (;;) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        int result = mpg123_decode_frame(handle, &number, &audio, &bytes);
        // A format change comes with no audio to count, so decoding simply goes on.
        if (result == MPG123_NEW_FORMAT)
            continue;
        if (result != MPG123_OK)
            break;
        mpg123_frameinfo info;
        if (mpg123_info(handle, &info) == MPG123_OK) {
            probe.bitrates.push_back(info.bitrate);
            if (info.mode == MPG123_M_MONO)
                probe.anyMonoFrame = true;
        }
        const short* samples = reinterpret_cast<const short*>(audio);
        size_t count = bytes / sizeof(short);
        // Samples are interleaved, so stepping by the channel count takes the left one of each
        // frame; a mono stream keeps every sample.
        for (size_t i = 0; i < count; i += static_cast<size_t>(probe.channels))
            probe.left.push_back(samples[i]);
        // For example, a stereo frame of 4,608 bytes is 2,304 shorts, which is 1,152 sample
        // frames.
        frames += count / static_cast<size_t>(probe.channels);
    }
    probe.seconds = probe.rate ? static_cast<double>(frames) / probe.rate : 0;
    mpg123_close(handle);
    mpg123_delete(handle);
    return probe;
}

double ToneFrequency(const std::vector<short>& samples, size_t from, size_t to, long rate)
{
    if (to > samples.size())
        to = samples.size();
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // The crossing is placed by linear interpolation: -100 followed by 300 puts it a
            // quarter of the way past sample i-1.
            double at = (i - 1) + static_cast<double>(-samples[i - 1]) / (samples[i] - samples[i - 1]);
            // The first crossing only marks where counting starts; each later one closes a whole
            // period.
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    if (crossings < 10)
        return 0;
    // For example, 10 periods spanning 1,002.3 samples at 44,100 Hz give 440 Hz.
    return crossings * static_cast<double>(rate) / (last - first);
}

void ExpectToneMp3(const Mp3Probe& probe, int kbps, double seconds, double tone)
{
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.rate, 44100);
    EXPECT_EQ(probe.channels, 2);
    ASSERT_FALSE(probe.bitrates.empty());
    for (int frameKbps : probe.bitrates)
        ASSERT_EQ(frameKbps, kbps);
    EXPECT_NEAR(probe.seconds, seconds, 0.050 + 2 * 1152 / 44100.0);
    const size_t n = probe.left.size();
    // Only the middle 80 % is measured, so the encoder's delay and padding at both ends stay out.
    EXPECT_NEAR(ToneFrequency(probe.left, n / 10, n * 9 / 10, probe.rate), tone, tone * 0.01);
}
