// RAM2MP3 against the recording stand-in of lame_enc.so that lies next to this
// program: what reaches the encoder, in which calls, and in which order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/encoder_binding.h"
#include "audio/mp3_encoder.h"
#include "audio/sample_convert.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

namespace {

using testsupport::pcmFormat;

// Drives RAM2MP3 and ram2mp3Detailed over in-memory PCM against the encoder library bound by
// encoderBinding. That library logs each call as a text line and appends every sample it receives
// to a PCM file. The tests compare that log, those samples and the output file with what the
// encoder must have been given. Before each test, the Recording fixture points the library at
// per-test files through environment variables, and its helpers read those files back afterwards.
// noise gives repeatable input, progress records percentages and can answer 0 to stop a run, and
// driverConfig builds the expected init line.
std::vector<uint8_t> noise(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> v(bytes);
    for (auto& b : v) {
        // A multiply-add step on the seed, keeping bits 16 to 23 of each result, so equal seeds
        // always give equal bytes and a test can regenerate its input exactly.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

std::vector<int32_t> g_progress;
int g_stopAfter = -1;  // answer 0 on this call (0-based); -1 never
// Returns 0 only on the call whose 0-based index equals g_stopAfter, e.g. 2 stops on the third
// call; the index comes from the size after push_back, so g_progress must be cleared before each
// run, as SetUp does.
int32_t progress(int32_t percent)
{
    g_progress.push_back(percent);
    return static_cast<int>(g_progress.size()) - 1 == g_stopAfter ? 0 : 1;
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test depends on the bound library; a fatal assertion in SetUp keeps the test body
        // from running when it is absent.
        ASSERT_NE(encoderBinding().library, nullptr) << "stand-in not bound from " << encoderBinding().hostFolder;
        log = dir.file("calls.log");
        pcm = dir.file("samples.pcm");
        // The library reads these variables on each call, so they must be set before RAM2MP3 runs;
        // the overwrite flag 1 replaces any value an earlier test left.
        setenv("BRISKTUNE_RECORDING_LOG", log.c_str(), 1);
        setenv("BRISKTUNE_RECORDING_PCM", pcm.c_str(), 1);
        // A failure mode left from another test would make the encoder refuse or fail, so it is
        // cleared here and again in TearDown.
        unsetenv("BRISKTUNE_RECORDING_FAIL");
        g_progress.clear();
        g_stopAfter = -1;
    }
    void TearDown() override { unsetenv("BRISKTUNE_RECORDING_FAIL"); }

    // One entry per logged call; when the log does not exist the ifstream reads nothing and the
    // list is empty.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<uint8_t> samples() const
    {
        // No PCM file means no chunk was ever encoded, which counts as no samples.
        return testsupport::fileExists(pcm) ? testsupport::readFile(pcm) : std::vector<uint8_t>{};
    }

    testsupport::TempDir dir;
    std::string log;
    std::string pcm;
};

// The init line the library logs: only the bitrate (%u) and the VBR/info-header flag (%d) vary,
// and reserved=clear is printed only when every reserved byte is zero.
const char* kDriverConfig =
    "init config=256 version=1 size=331 rate=44100 resample=0 mode=0 bitrate=%u max=0 preset=12 "
    "mpeg=1 psy=0 emphasis=0 private=0 crc=0 copyright=0 original=1 vbrheader=%d vbr=0 vbrq=0 "
    "abr=0 vbrmethod=0 nores=1 strict=0 quality=0 reserved=clear";

std::string driverConfig(unsigned bitrate, int header)
{
    char line[512];
    std::snprintf(line, sizeof line, kDriverConfig, bitrate, header);
    return line;
}

TEST_F(Recording, SameFormatReachesTheEncoderByteForByteInFullBlocks)
{
    std::vector<uint8_t> input = noise(200000, 7);
    AudioBuffer in = {input.data(), 200000, 0};
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    const std::string out = dir.file("out 'q' ü.mp3");
    // The output name holds spaces, quotes and non-ASCII bytes, so the path must reach the file
    // system unchanged.
    ASSERT_EQ(RAM2MP3(&in, 1.0, &f, 128, 0, out.c_str(), progress), 1);

    // One report before each 65,536-byte piece with the share of bytes done, truncated (131,072 /
    // 200,000 gives 65), then 100 and a final 0.
    EXPECT_EQ(g_progress, (std::vector<int32_t>{0, 32, 65, 98, 100, 0}));
    // Same format as the encoder's: samples arrive unchanged and in order.
    EXPECT_EQ(samples(), input);

    // 200,000 bytes = 43 blocks of 2,304 samples and a last one of 928.
    std::vector<std::string> expected = {driverConfig(128, 0)};
    for (int i = 0; i < 43; ++i)
        expected.push_back("chunk 2304");
    expected.push_back("chunk 928");
    expected.push_back("deinit");
    expected.push_back("close");
    EXPECT_EQ(calls(), expected);

    std::string file;
    for (int i = 0; i < 44; ++i)
        file += "CHNK";
    file += "FLUSH";
    const auto bytes = testsupport::readFile(out);
    // Each of the 44 chunks writes 4 bytes and the flush 5, in call order, so the file is exactly
    // their concatenation.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), file);
}

TEST_F(Recording, OtherFormatsReachTheEncoderAsTheirResampledPieces)
{
    // 22,050 Hz 8-bit mono: 150,000 bytes are pieces of 65536, 65536 and 18928.
    std::vector<uint8_t> input = noise(150000, 11);
    AudioBuffer in = {input.data(), 150000, 0};
    const WAVEFORMATEX f = pcmFormat(22050, 8, 1);
    const WAVEFORMATEX target = pcmFormat(44100, 16, 2);
    // Speed 0.8 and a null progress callback, which RAM2MP3 must accept.
    ASSERT_EQ(RAM2MP3(&in, 0.8, &f, 64, 0, dir.file("mono.mp3").c_str(), nullptr), 1);

    std::vector<uint8_t> resampled;
    // The expected samples: the same 65,536-byte pieces resampled in turn with one carried state,
    // so the piece borders match the encoder path.
    PitchBendState state = {0, 0, 0, 0};
    for (uint32_t at = 0; at < input.size(); at += 65536) {
        AudioBuffer piece = {input.data() + at, std::min<uint32_t>(65536, 150000 - at), 0};
        AudioBuffer r = {nullptr, 0, 0};
        ResampleAudioBuffer(&piece, &r, &f, &target, &state, 0.8, 0.8);
        resampled.insert(resampled.end(), r.data, r.data + r.size);
        std::free(r.data);
    }
    EXPECT_EQ(samples(), resampled);

    size_t total = 0;
    const auto lines = calls();
    // Lines between init (index 0) and the closing deinit and close must all be chunks, and every
    // one but the last must be full.
    for (size_t i = 1; i + 2 < lines.size(); ++i) {
        ASSERT_EQ(lines[i].rfind("chunk ", 0), 0u) << lines[i];
        const size_t n = std::stoul(lines[i].substr(6));
        if (i + 3 < lines.size()) {
            EXPECT_EQ(n, 2304u) << "only the last block may be short";
        }
        total += n;
    }
    // Chunk counts are 16-bit samples, hence bytes / 2.
    EXPECT_EQ(total, resampled.size() / 2);
}

TEST_F(Recording, StopOnTheFirstCallKeepsOnlyTheFlush)
{
    // Index 0 is the progress call made before any piece, so no chunk is sent, yet deinit, close
    // and the flush still happen and the run reports 1.
    g_stopAfter = 0;
    std::vector<uint8_t> input = noise(100000, 3);
    AudioBuffer in = {input.data(), 100000, 0};
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    const std::string out = dir.file("stopped.mp3");
    ASSERT_EQ(RAM2MP3(&in, 1.0, &f, 256, 0, out.c_str(), progress), 1);
    EXPECT_EQ(g_progress, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(calls(), (std::vector<std::string>{driverConfig(256, 0), "deinit", "close"}));
    const auto bytes = testsupport::readFile(out);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "FLUSH");
}

TEST_F(Recording, StopLaterFinishesTheSameWay)
{
    g_stopAfter = 2;  // before the third piece
    std::vector<uint8_t> input = noise(200000, 5);
    AudioBuffer in = {input.data(), 200000, 0};
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    ASSERT_EQ(RAM2MP3(&in, 1.0, &f, 128, 0, dir.file("later.mp3").c_str(), progress), 1);
    // The third call (index 2) answers 0 after two pieces; a final 0 is still reported after
    // stopping.
    EXPECT_EQ(g_progress, (std::vector<int32_t>{0, 32, 65, 0}));
    // Whole blocks of the first two pieces only: 131072 bytes = 28 blocks + 2048 left.
    EXPECT_EQ(samples(), std::vector<uint8_t>(input.begin(), input.begin() + 28 * 4608));
    const auto lines = calls();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "deinit");
    EXPECT_EQ(lines.back(), "close");
}

TEST_F(Recording, InfoTagIsWrittenLastIntoTheClosedFile)
{
    std::vector<uint8_t> input = noise(10000, 9);
    AudioBuffer in = {input.data(), 10000, 0};
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    const std::string out = dir.file("tagged \"x\".mp3");
    // Header flag 1 shows up as vbrheader=1 in the init line and brings an info-tag call after
    // close.
    ASSERT_EQ(RAM2MP3(&in, 1.0, &f, 32, 1, out.c_str(), nullptr), 1);
    const auto lines = calls();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), driverConfig(32, 1));
    EXPECT_EQ(lines[lines.size() - 3], "deinit");
    EXPECT_EQ(lines[lines.size() - 2], "close");
    // Into the hidden part file, before it takes the final name.
    const std::string tagged = "infotag " + dir.path + ".tagged \"x\".mp3." + std::to_string(getpid()) + ".";
    // Only the start (dot, output name, process id) and the .part ending of the logged path are
    // checked; the text between them is free.
    EXPECT_EQ(lines.back().rfind(tagged, 0), 0u) << lines.back();
    EXPECT_EQ(lines.back().substr(lines.back().size() - 5), ".part");
    const auto bytes = testsupport::readFile(out);
    ASSERT_GE(bytes.size(), 4u);
    // The tag overwrites the first chunk's 4 bytes at the start of the file, while the flush stays
    // last.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TAG!");
    EXPECT_EQ(std::string(bytes.end() - 5, bytes.end()), "FLUSH");
}

TEST_F(Recording, EncoderThatRefusesOrFailsLeavesNoFile)
{
    const struct {
        const char* fail;
        int header;
        Ram2Mp3Outcome outcome;
        std::vector<std::string> tail;  // the calls after init and the chunks
    } table[] = {
        {"init", 0, Ram2Mp3Outcome::EncoderFailed, {}},
        {"zero", 1, Ram2Mp3Outcome::EncoderFailed, {"close", "infotag (none)"}},
        {"chunk3", 0, Ram2Mp3Outcome::EncoderFailed, {"close"}},
        {"chunk3", 1, Ram2Mp3Outcome::EncoderFailed, {"close", "infotag (none)"}},
    };
    std::vector<uint8_t> input = noise(100000, 1);
    AudioBuffer in = {input.data(), 100000, 0};
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    for (const auto& row : table) {
        // The library appends, so removing the log keeps each row's calls apart.
        std::remove(log.c_str());
        setenv("BRISKTUNE_RECORDING_FAIL", row.fail, 1);
        const std::string out = dir.file(std::string("failed ") + row.fail + ".mp3");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ram2mp3Detailed(&in, 1.0, &f, 128, row.header, out.c_str(), nullptr), row.outcome);
        // A failure must print nothing.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no message box";
        // Nothing may remain at the output path after a failure.
        EXPECT_FALSE(testsupport::fileExists(out)) << row.fail;
        std::vector<std::string> lines = calls();
        ASSERT_FALSE(lines.empty());
        // Drops the init line and every chunk line, leaving only the calls that follow them.
        lines.erase(lines.begin());
        while (!lines.empty() && lines.front().rfind("chunk ", 0) == 0)
            lines.erase(lines.begin());
        EXPECT_EQ(lines, row.tail) << row.fail << " header " << row.header;
    }
    setenv("BRISKTUNE_RECORDING_FAIL", "init", 1);
    // For a refused init, the plain RAM2MP3 answers 0.
    EXPECT_EQ(RAM2MP3(&in, 1.0, &f, 128, 0, dir.file("zero.mp3").c_str(), nullptr), 0);
}

TEST_F(Recording, ExistingFileIsReplaced)
{
    const std::string out = dir.file("old.mp3");
    // The larger old file must vanish entirely: 4,608 bytes are one block of 2,304 samples, so the
    // new file holds exactly one chunk and the flush.
    testsupport::writeFile(out, std::vector<uint8_t>(50000, 0xAA));
    std::vector<uint8_t> input = noise(4608, 2);
    AudioBuffer in = {input.data(), 4608, 0};
    const WAVEFORMATEX f = pcmFormat(44100, 16, 2);
    ASSERT_EQ(RAM2MP3(&in, 1.0, &f, 128, 0, out.c_str(), nullptr), 1);
    const auto bytes = testsupport::readFile(out);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "CHNKFLUSH");
}

}  // namespace
