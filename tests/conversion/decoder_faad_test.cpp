// The decoder with the real faad from the program folder: the program folder, the
// fixtures decoded to WAV files that tonekit.so's reader accepts with the rate and
// channel count faad reports, the bad fixtures, a missing decoder and paths that do
// not fit.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/decoder_process.h"
#include "platform/program_path.h"
#include "platform/shared_library.h"
#include "support/test_support.h"
#include "tonekit/records.h"

namespace {

using OpenWAVFn = WAVHandle* (*)(const char*, int64_t, int32_t);
using ReadWAVFn = int32_t (*)(WAVHandle*);
using CloseWAVFn = void (*)(WAVHandle*);

// A folder name with blanks, both quote marks and non-ASCII letters, as users have.
const std::string kAwkwardFolder = "My \"Music\" it's – Ünïcödé 日本/";

std::string realPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    std::string result = resolved ? resolved : "";
    free(resolved);
    return result;
}

struct ObserverLog {
    std::vector<int> states;
    std::string output;
};

int logStates(int state, const char* output, uint32_t size, void* context)
{
    auto* log = static_cast<ObserverLog*>(context);
    log->states.push_back(state);
    log->output.append(output, size);
    return 1;
}

class Decoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        programFolder = platform::executableFolder();
        std::string error;
        tonekit = platform::openLibrary(BRISKTUNE_BIN_DIR "/tonekit.so", &error);
        ASSERT_NE(tonekit, nullptr) << error;
        openWAV = reinterpret_cast<OpenWAVFn>(platform::findSymbol(tonekit, "OpenWAV"));
        readWAV = reinterpret_cast<ReadWAVFn>(platform::findSymbol(tonekit, "ReadWAV"));
        closeWAV = reinterpret_cast<CloseWAVFn>(platform::findSymbol(tonekit, "CloseWAV"));
        ASSERT_TRUE(openWAV && readWAV && closeWAV);
        folder = dir.path + kAwkwardFolder;
        ASSERT_TRUE(std::filesystem::create_directory(folder));
    }
    void TearDown() override { platform::closeLibrary(tonekit); }

    // Copies a fixture into the awkward folder under an awkward name of its own.
    std::string copyFixture(const std::string& name)
    {
        const std::string copy = folder + "Tón \"" + name + "\" it's";
        testsupport::writeFile(copy, testsupport::readFile(testsupport::fixture(name)));
        return copy;
    }

    std::string programFolder;  // where the decoder is looked for
    platform::SharedLibrary* tonekit = nullptr;
    OpenWAVFn openWAV = nullptr;
    ReadWAVFn readWAV = nullptr;
    CloseWAVFn closeWAV = nullptr;
    testsupport::TempDir dir;
    std::string folder;
};

}  // namespace

TEST_F(Decoder, TheDecoderIsFaadInTheProgramFolder)
{
    const std::string bin = realPath(BRISKTUNE_BIN_DIR) + "/";
    EXPECT_EQ(programFolder, bin);
    EXPECT_EQ(DecoderPath(programFolder), bin + "faad");
    EXPECT_TRUE(DecoderPresent(programFolder));
}

TEST_F(Decoder, FixturesDecodeToWavFilesOfTheFormatFaadReports)
{
    struct Case {
        const char* fixture;
        uint32_t rate;      // as `faad -i` reports it
        uint16_t channels;  // what faad writes (5.1 is mixed down to stereo)
        double seconds;     // length of the written data
        double toneHz;      // the fixture's tone
    };
    const Case cases[] = {
        {"tone-44100-stereo.m4a", 44100, 2, 2.508, 440.0},
        {"tone-48000-stereo.m4a", 48000, 2, 2.517, 523.25},
        // faad takes a plain ADTS stream for implicit SBR: twice the rate, and mono
        // comes out as two equal channels.
        {"tone-22050-mono.aac", 44100, 2, 2.508, 659.25},
        {"tone-48000-5.1.m4a", 48000, 2, 2.005, 880.0},
        {"tone-44100-video.mp4", 44100, 2, 2.020, 1000.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fixture);
        const std::string source = copyFixture(k.fixture);
        const std::string wav = folder + "tmp.000";
        ObserverLog log;
        DecoderRun run;
        ASSERT_TRUE(DecodeToWav(programFolder, source.c_str(), wav.c_str(), logStates, &log, &run));
        EXPECT_TRUE(run.started);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.signal, 0);
        ASSERT_GE(log.states.size(), 3u);
        EXPECT_EQ(log.states.front(), 0);
        EXPECT_EQ(log.states.back(), 2);
        EXPECT_NE(log.output.find("decoding"), std::string::npos) << "faad's progress reaches the observer";

        WAVHandle* h = openWAV(wav.c_str(), 0, 65536);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->format.wFormatTag, 1);
        EXPECT_EQ(h->format.nSamplesPerSec, k.rate);
        EXPECT_EQ(h->format.nChannels, k.channels);
        EXPECT_EQ(h->format.wBitsPerSample, 16);
        EXPECT_NEAR(h->dataSize / (k.rate * 4.0), k.seconds, 0.05);

        // The left channel carries the tone: count its rising zero crossings in the
        // middle second (away from the encoder's start-up and fade).
        std::vector<int16_t> left;
        for (int32_t n; (n = readWAV(h)) > 0;)
            for (int32_t i = 0; i + 3 < n; i += 4)
                left.push_back(static_cast<int16_t>(h->buffer[i] | (h->buffer[i + 1] << 8)));
        closeWAV(h);
        ASSERT_GE(left.size(), static_cast<size_t>(k.rate * 1.5));
        int rises = 0;
        int peak = 0;
        for (size_t i = k.rate / 4; i < k.rate / 4 + k.rate; ++i) {
            rises += left[i - 1] < 0 && left[i] >= 0;
            peak = std::max(peak, std::abs(static_cast<int>(left[i])));
        }
        EXPECT_NEAR(rises, k.toneHz, k.toneHz * 0.01 + 1);
        EXPECT_GT(peak, 1500) << "a tone, not near-silence";
        std::filesystem::remove(wav);
    }
}

TEST_F(Decoder, BadFixturesAreToldFromWholeOnes)
{
    // faad exits with 0 for all of them; only the output tells.
    enum Leaves { NoFile, HeaderOnly, Part };
    struct Case {
        const char* fixture;
        Leaves leaves;
        uint32_t dataBytes;  // of the partial WAV
    };
    const Case cases[] = {
        {"random-bytes.m4a", NoFile, 0},           // "Unexpected fill element with SBR data"
        {"cut-off.m4a", NoFile, 0},                // "Error opening file" (no sample table)
        {"interleaved-video.mp4", HeaderOnly, 0},  // faad stops at the first video chunk
        {"damaged-middle.m4a", Part, 229376},      // stops at 51 % without a word
        {"cut-short.aac", Part, 237568},           // "Error: Invalid number of channels"
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fixture);
        const std::string source = copyFixture(k.fixture);
        const std::string wav = folder + "tmp.000";
        DecoderRun run;
        ASSERT_TRUE(DecodeToWav(programFolder, source.c_str(), wav.c_str(), nullptr, nullptr, &run));
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.signal, 0) << "faad ends of itself; the WAV it leaves is all that tells";
        if (k.leaves == NoFile) {
            EXPECT_FALSE(testsupport::fileExists(wav));
            continue;
        }
        ASSERT_TRUE(testsupport::fileExists(wav));
        WAVHandle* h = openWAV(wav.c_str(), 0, 65536);
        if (k.leaves == HeaderOnly) {
            EXPECT_EQ(testsupport::readFile(wav).size(), 44u);
            EXPECT_EQ(h, nullptr);
        } else {
            ASSERT_NE(h, nullptr) << "a readable WAV, only shorter";
            EXPECT_EQ(h->dataSize, k.dataBytes);
            closeWAV(h);
        }
        std::filesystem::remove(wav);
    }
}

// A source whose name begins with '-' is a file to faad, not one of its options.
TEST_F(Decoder, ASourceNamedLikeAnOptionIsDecoded)
{
    const std::string source = copyFixture("tone-44100-stereo.m4a");
    const std::string dashed = folder + "-w.m4a";
    std::filesystem::rename(source, dashed);
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const bool started = DecodeToWav(programFolder, "-w.m4a", "tmp.000", nullptr, nullptr);
    std::filesystem::current_path(here);
    ASSERT_TRUE(started);
    WAVHandle* h = openWAV((folder + "tmp.000").c_str(), 0, 65536);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->dataSize, 442368u);
    closeWAV(h);
}

TEST_F(Decoder, MissingDecoderIsReportedAndWritesNothing)
{
    const std::string source = copyFixture("tone-44100-stereo.m4a");
    const std::string wav = folder + "tmp.000";

    // An empty folder, then one with a "faad" that may not be executed.
    for (bool withFile : {false, true}) {
        SCOPED_TRACE(withFile);
        testsupport::TempDir empty;
        if (withFile) {
            testsupport::writeFile(empty.file("faad"), {'x'});
            ASSERT_EQ(chmod(empty.file("faad").c_str(), 0644), 0);
        }
        ASSERT_LT(empty.path.size(), kPathBufferSize);
        programFolder = empty.path.c_str();
        EXPECT_FALSE(DecoderPresent(programFolder));
        ObserverLog log;
        EXPECT_FALSE(DecodeToWav(programFolder, source.c_str(), wav.c_str(), logStates, &log));
        EXPECT_EQ(log.states, (std::vector<int>{0, 1, 2}));
        EXPECT_FALSE(testsupport::fileExists(wav));
    }

    programFolder.clear();
    EXPECT_EQ(DecoderPath(programFolder), "");
    EXPECT_FALSE(DecodeToWav(programFolder, source.c_str(), wav.c_str(), nullptr, nullptr));
    EXPECT_FALSE(testsupport::fileExists(wav));
}

TEST_F(Decoder, PathsThatDoNotFitAreRefusedNotCut)
{
    const std::string wav = folder + "tmp.000";
    const std::string fits(1023, 'a');  // the longest path a buffer holds
    const std::string tooLong(1024, 'a');

    ObserverLog log;
    EXPECT_FALSE(DecodeToWav(programFolder, tooLong.c_str(), wav.c_str(), logStates, &log));
    EXPECT_FALSE(DecodeToWav(programFolder, testsupport::fixture("tone-44100-stereo.m4a").c_str(), tooLong.c_str(),
                             logStates, &log));
    EXPECT_TRUE(log.states.empty());
    EXPECT_FALSE(DecodeToWav(programFolder, nullptr, wav.c_str(), nullptr, nullptr));
    EXPECT_FALSE(DecodeToWav(programFolder, "", wav.c_str(), nullptr, nullptr));

    // 1,023 bytes still go to the decoder, which finds no such file.
    EXPECT_TRUE(DecodeToWav(programFolder, fits.c_str(), wav.c_str(), nullptr, nullptr));
    EXPECT_FALSE(testsupport::fileExists(wav));

    // A program folder that leaves no room for "faad" gives no decoder path.
    std::string longFolder(1020, 'f');
    longFolder.back() = '/';
    programFolder = longFolder.c_str();
    EXPECT_EQ(DecoderPath(programFolder), "");
    EXPECT_FALSE(DecodeToWav(programFolder, fits.c_str(), wav.c_str(), nullptr, nullptr));
}
