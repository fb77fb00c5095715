// Converting one entry end to end: the real faad in the program folder, tonekit.so
// bound by name, lame_enc.so, and libmpg123 to check what was written.
#include "conversion/convert_entry.h"
#include "conversion/mp3_check.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "conversion/decoder_process.h"
#include "conversion/private_temp.h"
#include "conversion/tonekit_binding.h"
#include "convert_entry_mp3_probe.h"
#include "platform/program_path.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::fixture;
using testsupport::TempDir;

namespace {

// The encoder's delay and padding at 44.1 kHz: at most two frames of 1,152 samples.
constexpr double kEncoderSlack = 2 * 1152 / 44100.0;

// Progress functions: the encoder's callback has no context, so the tests keep
// their counters here.
int progressCalls = 0;
int stopAtCall = 0;  // 0: never stop
bool stopped = false;
int lastPercent = -1;

int32_t countingProgress(int32_t percent)
{
    ++progressCalls;
    lastPercent = percent;
    if (stopAtCall && progressCalls >= stopAtCall)
        stopped = true;
    return stopped ? 0 : 1;
}

// Made when the progress first passes 0 (for the stand-in decoder that waits for it).
std::string goFile;
int32_t progressThatSaysGo(int32_t percent)
{
    countingProgress(percent);
    if (percent > 0 && !goFile.empty() && !fileExists(goFile))
        testsupport::writeFile(goFile, {});
    return 1;
}

void resetProgress(int stopAt)
{
    progressCalls = 0;
    stopAtCall = stopAt;
    stopped = false;
    lastPercent = -1;
}

// A decoder that writes part of a WAV and is then killed (as the kernel's out-of-memory
// killer or a user's kill -9 would end it). Called as: faad -d -o <output> -- <source>.
const char kKilledDecoder[] = "#!/bin/sh\n"
                              "head -c 100000 /dev/zero > \"$3\"\n"
                              "kill -9 $$\n";

class ConvertEntryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_EQ(BindLibrary(binding, &error), 1) << error;
        // Completeness is the binding test's; converting needs the resampler.
        ASSERT_TRUE(binding.ResampleAudioBuffer);
    }
    static void TearDownTestSuite() { ReleaseLibrary(binding); }

    void SetUp() override
    {
        ASSERT_TRUE(CreatePrivateTemp(temp));
        resetProgress(0);
    }
    void TearDown() override { RemovePrivateTemp(temp); }

    // Copies a fixture into a folder whose path has blanks, quotes and non-ASCII
    // letters, under `name`.
    std::string placeFixture(const std::string& fixtureName, const std::string& name)
    {
        return testsupport::copyFixture(fixtureName, dir.path + "in \"q\" 'é'/" + name);
    }

    ConvertResult convert(const std::string& source, const std::string& output, int bitrate,
                          EntryProgress progress = countingProgress, int encoderStreams = 1, bool keepStopped = false)
    {
        ConvertRequest request;
        request.binding = &binding;
        request.sourcePath = source.c_str();
        request.outputPath = output.c_str();
        request.bitrate = bitrate;
        request.tempWavPath = temp.wavPath.c_str();
        request.programFolder = programFolder.c_str();
        request.encoderFolder = binFolder.c_str();
        request.progress = progress;
        request.encoderStreams = encoderStreams;
        request.keepStopped = keepStopped;
        return ConvertEntry(request);
    }

    // Puts a stand-in decoder with `script` into a folder of its own and uses it.
    void useDecoder(const char* script)
    {
        testsupport::writeFile(programs.path + "faad", std::vector<uint8_t>(script, script + strlen(script)));
        fs::permissions(programs.path + "faad", fs::perms::owner_all);
        programFolder = programs.path;
    }

    ConvertResult convertWith(const std::string& source, const std::string& output, const std::string& wav,
                              DecoderObserver observer = nullptr, void* observerContext = nullptr)
    {
        ConvertRequest request;
        request.decoderObserver = observer;
        request.observerContext = observerContext;
        request.binding = &binding;
        request.sourcePath = source.c_str();
        request.outputPath = output.c_str();
        request.tempWavPath = wav.c_str();
        request.programFolder = programFolder.c_str();
        request.encoderFolder = binFolder.c_str();
        return ConvertEntry(request);
    }

    static TonekitBinding binding;
    TempDir programs;
    const std::string binFolder = platform::executableFolder();
    std::string programFolder = binFolder;  // where the decoder is looked for
    TempDir dir;
    PrivateTemp temp;
};

TonekitBinding ConvertEntryTest::binding;

struct ToneCase {
    const char* fixture;
    int bitrate;
    double decodedSeconds;  // length of the WAV faad writes (tests/data/README.md), or
                            // for the files made in one piece by ffmpeg, the source's
    double tone;            // Hz
};

// The entries of the private temporary folder: none once an entry is done.
std::vector<std::string> leftIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST_F(ConvertEntryTest, EveryFixtureBecomesA44100StereoMp3AtItsBitrateLengthAndTone)
{
    const ToneCase cases[] = {
        {"tone-44100-stereo.m4a", 128, 442368 / 4 / 44100.0, 440},
        {"tone-44100-stereo.m4a", 256, 442368 / 4 / 44100.0, 440},
        {"tone-44100-stereo.m4a", 64, 442368 / 4 / 44100.0, 440},
        {"tone-44100-stereo.m4a", 32, 442368 / 4 / 44100.0, 440},
        {"tone-48000-stereo.m4a", 128, 483328 / 4 / 48000.0, 523.25},
        {"tone-22050-mono.aac", 128, 442368 / 4 / 44100.0, 659.25},
        {"tone-48000-5.1.m4a", 128, 385024 / 4 / 48000.0, 880},
        {"tone-44100-video.mp4", 64, 356352 / 4 / 44100.0, 1000},
        // Files faad's MP4 reader cannot read itself (a video track, several tracks):
        // their first AAC track is copied for it. 96 kHz, and 7.1 mixed down here.
        {"interleaved-video.mp4", 64, 2.0, 1000},
        {"h264-aac.mp4", 128, 3.0, 770},
        {"audio-first-mpeg4.mp4", 128, 3.0, 587.33},
        {"two-audio-tracks.m4a", 128, 3.0, 392},
        {"tone-96000-stereo.m4a", 128, 2.0, 1000},
        {"tone-48000-7.1.m4a", 128, 2.0, 660},
        // 6.1 goes to faad as a raw stream, whose decoding keeps the encoder's delay.
        {"tone-48000-6.1.m4a", 128, 2.0, 660},
        {"cover-art.m4a", 128, 1.0, 440},
        {"fragmented.m4a", 128, 2.0, 880},
    };
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " at " + std::to_string(c.bitrate));
        std::string extension = std::string(c.fixture).substr(strlen(c.fixture) - 4);
        std::string source = placeFixture(c.fixture, "Tön \"1\"" + extension);
        std::string output = dir.path + "out é/" + std::to_string(c.bitrate) + " Tön.mp3";
        fs::create_directories(dir.path + "out é");
        resetProgress(0);
        ConvertResult result = convert(source, output, c.bitrate);
        ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
        EXPECT_EQ(leftIn(temp.folder), std::vector<std::string>{}) << "the WAV and the copy go after the entry";
        EXPECT_GT(progressCalls, 2);

        Mp3Probe probe = ProbeMp3(output);
        ExpectToneMp3(probe, c.bitrate, c.decodedSeconds, c.tone);
        EXPECT_FALSE(probe.anyMonoFrame);
    }
}

TEST_F(ConvertEntryTest, SourcesWithoutAacAudioFailSayingWhatTheyAreAndLeaveNothingBehind)
{
    const char* const damaged = " could not be decoded: it is damaged (Invalid data found when processing input)";
    const struct {
        const char* fixture;
        std::string says;  // after the file's name
    } cases[] = {
        {"random-bytes.m4a", " cannot be converted: it is not a media file"},
        {"cut-off.m4a", damaged},
        {"truncated-multitrack.mp4", damaged},
        {"alac.m4a", " cannot be converted: it holds ALAC audio, not AAC"},
        {"video-only.mp4", " cannot be converted: it holds no audio track"},
        {"mp3-named.m4a", " cannot be converted: it is an MP3 file, not AAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string extension = std::string(c.fixture).substr(strlen(c.fixture) - 4);
        std::string source = placeFixture(c.fixture, std::string("Bäd ") + extension);
        std::string output = dir.path + "Bäd.mp3";
        ConvertResult result = convert(source, output, 128);
        EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
        EXPECT_EQ(result.reason, "Bäd " + extension + c.says);
        EXPECT_FALSE(fileExists(output));
        EXPECT_EQ(leftIn(temp.folder), std::vector<std::string>{});
    }
}

// The decoder gives up part-way on these and leaves a shorter WAV: a converted MP3
// would be cut short without anyone noticing.
TEST_F(ConvertEntryTest, StreamsDamagedPartWayFailAndLeaveNothingBehind)
{
    // faststart-half.m4a: its index in front promises 4 s, its data holds 2; faad says
    // "can't read frame data" and then its usual closing line.
    for (const char* name : {"damaged-middle.m4a", "cut-short.aac", "faststart-half.m4a"}) {
        SCOPED_TRACE(name);
        std::string source = placeFixture(name, std::string("Hälf ") + name);
        std::string output = dir.path + "Hälf.mp3";
        ConvertResult result = convert(source, output, 128);
        EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
        EXPECT_EQ(result.reason, std::string("Hälf ") + name +
                                     " is damaged: the decoder stopped before its end, so its MP3 would be cut short");
        EXPECT_FALSE(fileExists(output));
        EXPECT_EQ(leftIn(temp.folder), std::vector<std::string>{});
    }
}

// The shortest raw streams, too short for libavformat to be sure of: two frames convert
// (the decoder's first frame is its priming), one frame is named too short; a short file
// that is not all ADTS frames stays "not a media file".
TEST_F(ConvertEntryTest, AnAdtsStreamOfOneOrTwoFramesIsConvertedOrToldTooShort)
{
    const std::vector<uint8_t> whole = testsupport::readFile(testsupport::fixture("tone-22050-mono.aac"));
    auto frameEnd = [&](size_t at) {
        return at + ((size_t(whole[at + 3] & 3) << 11) | (size_t(whole[at + 4]) << 3) | (whole[at + 5] >> 5));
    };
    const size_t first = frameEnd(0);
    const size_t second = frameEnd(first);
    std::vector<uint8_t> damaged(whole.begin(), whole.begin() + long(second));
    damaged[first + 1] = 0x00;  // the second frame's header broken
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;  // "" for converted
    } cases[] = {
        {"two frames.aac", {whole.begin(), whole.begin() + long(second)}, ""},
        {"one frame.aac",
         {whole.begin(), whole.begin() + long(first)},
         "one frame.aac is too short to convert: it holds a single AAC frame (1024 samples), and the decoder gives "
         "out audio from the second on"},
        {"broken.aac", damaged, "broken.aac cannot be converted: it is not a media file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.path + c.name;
        testsupport::writeFile(source, c.bytes);
        const std::string output = dir.path + "short.mp3";
        const ConvertResult result = convert(source, output, 128);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(fileExists(output), !*c.reason);
        if (!*c.reason) {
            EXPECT_GT(ProbeMp3(output).seconds, 0.0);
        }
        fs::remove(output);
    }
}

TEST_F(ConvertEntryTest, AFailedEntryLeavesAnOlderFileAtItsOutputAlone)
{
    std::string output = dir.path + "kept.mp3";
    testsupport::writeFile(output, {'o', 'l', 'd'});
    ConvertResult result = convert(placeFixture("random-bytes.m4a", "kept.m4a"), output, 128);
    EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(testsupport::readFile(output), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(ConvertEntryTest, AStaleTemporaryWavIsNeverEncodedForAnotherEntry)
{
    // The WAV of a good file lies in the temporary folder when a bad one comes next.
    std::string good = placeFixture("tone-44100-stereo.m4a", "good.m4a");
    ASSERT_TRUE(DecodeToWav(programFolder, good.c_str(), temp.wavPath.c_str(), nullptr, nullptr));
    ASSERT_TRUE(fileExists(temp.wavPath));
    std::string output = dir.path + "bad.mp3";
    ConvertResult result = convert(placeFixture("random-bytes.m4a", "bad.m4a"), output, 128);
    EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
    EXPECT_FALSE(fileExists(output));
}

TEST_F(ConvertEntryTest, AnOutputThatCannotBeWrittenFailsBeforeDecoding)
{
    testsupport::writeFile(dir.path + "a file", {'x'});
    std::string output = dir.path + "a file/out.mp3";
    ConvertResult result = convert(placeFixture("tone-44100-stereo.m4a", "t.m4a"), output, 128);
    EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(result.reason, "Cannot write " + output + ": Not a directory");
    EXPECT_EQ(progressCalls, 0);
    EXPECT_FALSE(fileExists(temp.wavPath));
}

TEST_F(ConvertEntryTest, AMissingSourceFailsWithNoSuchFile)
{
    std::string output = dir.path + "none.mp3";
    ConvertResult result = convert(dir.path + "not there.m4a", output, 128);
    EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(result.reason, "No such file");
    EXPECT_FALSE(fileExists(output));
}

TEST_F(ConvertEntryTest, AMissingDecoderFailsNamingTheFolder)
{
    // The decoder is looked for in the program folder; point it at one without faad.
    TempDir empty;
    programFolder = empty.path.c_str();
    std::string output = dir.path + "t.mp3";
    ConvertResult result = convert(placeFixture("tone-44100-stereo.m4a", "t.m4a"), output, 128);
    EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(result.reason, "The decoder (faad) is missing from " + empty.path);
    EXPECT_FALSE(fileExists(output));
}

// The reasons give the real cause in the system's words.
TEST_F(ConvertEntryTest, ADecoderKilledMidFileFailsSayingSoAndLeavesNothing)
{
    useDecoder(kKilledDecoder);
    std::string output = dir.path + "k.mp3";
    ConvertResult result = convert(placeFixture("tone-44100-stereo.m4a", "k.m4a"), output, 128);
    EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(result.reason, "k.m4a could not be decoded: the decoder was killed by signal 9 (Killed)");
    EXPECT_FALSE(fileExists(output));
    EXPECT_EQ(leftIn(temp.folder), std::vector<std::string>{});
}

TEST_F(ConvertEntryTest, ADecoderThatCannotBeStartedFailsWithTheSystemsWords)
{
    useDecoder("no program, no interpreter line\n");  // executable, but exec refuses it
    std::string output = dir.path + "s.mp3";
    ConvertResult result = convert(placeFixture("two-audio-tracks.m4a", "s.m4a"), output, 128);
    EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(result.reason, "The decoder (faad) in " + programs.path +
                                 " could not be started: Exec format error; check that it is there and may be run");
    EXPECT_FALSE(fileExists(output));
    EXPECT_EQ(leftIn(temp.folder), std::vector<std::string>{}) << "the copy of the track is removed too";
}

// Run as a user without the right to read the source: root may read any file, so as
// root the entry is converted in a child process that has become user and group
// nobody (65534); any other user simply meets the file's mode 000.
TEST_F(ConvertEntryTest, AnUnreadableSourceFailsWithPermissionDenied)
{
    fs::permissions(dir.path, fs::perms::all);
    std::string open = dir.path + "open to all é/";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    std::string source = open + "locked.m4a";
    fs::copy_file(fixture("tone-44100-stereo.m4a"), source);
    fs::permissions(source, fs::perms::none);
    std::string output = open + "locked.mp3";
    const std::string reason =
        testsupport::RunUnprivileged([&] { return convertWith(source, output, open + "tmp.000").reason; });
    EXPECT_EQ(reason, "Cannot read " + source + ": Permission denied; check that it may be read by you");
    EXPECT_FALSE(fileExists(output));
    EXPECT_FALSE(fileExists(open + "tmp.000"));
}

// Removes the file at `context` (a std::string) once the decoder has ended: another
// conversion freeing its space before this one is judged.
int freeSpaceWhenDecoded(int state, const char*, uint32_t, void* context)
{
    if (state == 2)
        remove(static_cast<const std::string*>(context)->c_str());
    return 1;
}

// A temporary folder that fills up: a small tmpfs, mounted in a child process's own
// mount namespace (and user namespace, when not root, so no privilege is needed), is
// the TMPDIR of its conversions. 256 KiB take the copy of a track but not the 442 KB
// of decoded audio; 16 KiB do not take the 39 KB copy either. In 4 MiB, 3.9 MB of
// another conversion's file leave too little, and that file goes as soon as the
// decoder has ended: the full folder is known from the time it was full.
TEST_F(ConvertEntryTest, ATemporaryFolderThatFillsUpFailsWithNoSpaceLeftOnDevice)
{
    const struct {
        const char* fixture;
        const char* size;
        size_t ballast;    // bytes of another file in the folder, removed once decoded
        std::string says;  // how the reason begins after the file's name
    } cases[] = {
        {"two-audio-tracks.m4a", "size=256k", 0, " could not be decoded: writing its decoded audio into "},
        {"tone-44100-stereo.m4a", "size=256k", 0, " could not be decoded: writing its decoded audio into "},
        {"two-audio-tracks.m4a", "size=16k", 0, " could not be decoded: copying its audio track into "},
        {"tone-44100-stereo.m4a", "size=4m", 3900000, " could not be decoded: writing its decoded audio into "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.size);
        std::string source = placeFixture(c.fixture, "full é.m4a");
        std::string small = dir.path + "small/";
        fs::create_directories(small);
        std::string output = dir.path + "full é.mp3";
        std::string report = testsupport::RunInChild(
            [&] {
                const int flags = geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWUSER;
                if (unshare(flags) != 0)
                    return std::string("unshare: ") + strerror(errno);
                if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                    return std::string("private mounts: ") + strerror(errno);
                if (mount("tmpfs", small.c_str(), "tmpfs", 0, c.size) != 0)
                    return std::string("mount tmpfs: ") + strerror(errno);
                if (setenv("TMPDIR", small.c_str(), 1) != 0)
                    return std::string("setenv");
                return std::string();
            },
            [&] {
                PrivateTemp full;
                if (!CreatePrivateTemp(full))
                    return std::string("SETUP no private folder");
                std::string ballast = small + "other conversion";
                if (c.ballast > 0)
                    testsupport::writeFile(ballast, std::vector<uint8_t>(c.ballast, 1));
                std::string reason =
                    convertWith(source, output, full.wavPath, c.ballast ? freeSpaceWhenDecoded : nullptr, &ballast)
                        .reason;
                std::string left = std::to_string(leftIn(full.folder).size());
                return left + "\n" + full.folder + "\n" + reason;
            });
        if (report.rfind("SETUP ", 0) == 0)
            GTEST_SKIP() << "no tmpfs for the test: " << report;
        size_t first = report.find('\n'), second = report.find('\n', first + 1);
        ASSERT_NE(second, std::string::npos) << report;
        EXPECT_EQ(report.substr(0, first), "0") << "files left in the private folder";
        std::string folder = report.substr(first + 1, second - first - 1);
        std::string reason = report.substr(second + 1);
        EXPECT_EQ(reason, "full é.m4a" + c.says + folder +
                              " failed: No space left on device; free some space there, or set TMPDIR to a folder "
                              "with more room");
        EXPECT_FALSE(fileExists(output));
    }
}

// Stops the conversion once the progress has passed 40 %.
int32_t stopPastForty(int32_t percent)
{
    countingProgress(percent);
    if (percent >= 40 && percent < 100)
        stopped = true;
    return stopped ? 0 : 1;
}

// A stop midway, the window's way (keepStopped), keeps the MP3 encoded up to there:
// shorter, complete, and passing the engine's check; without keepStopped (the
// command line's way) nothing is left.
TEST_F(ConvertEntryTest, AStopMidwayKeepsAShorterCompleteMp3OnlyWhenAskedTo)
{
    std::string source = placeFixture("../../samples/sample.m4a", "s.m4a");
    std::string cut = dir.path + "stopped.mp3";
    // How far the encoder has got when it sees the stop is the scheduler's to say: on a
    // busy machine it may have finished the file by then, and the whole MP3 is rightly
    // kept. A stop that came too late is tried again, a few times.
    Mp3Probe probe;
    for (int attempt = 0; attempt < 5; ++attempt) {
        fs::remove(cut);
        resetProgress(0);
        ConvertResult result = convert(source, cut, 128, stopPastForty, 2, true);
        EXPECT_EQ(result.outcome, ConvertOutcome::Stopped);
        probe = ProbeMp3(cut);
        if (!probe.opened || probe.seconds < 9.5)
            break;
    }
    ASSERT_TRUE(probe.opened);
    EXPECT_GT(probe.seconds, 1.0);
    EXPECT_LT(probe.seconds, 9.5);
    Mp3Expectation expect;
    expect.checkLength = false;
    EXPECT_EQ(CheckMp3(cut, expect), "");
    EXPECT_EQ(leftIn(temp.folder), std::vector<std::string>{});

    resetProgress(0);
    std::string none = dir.path + "none.mp3";
    EXPECT_EQ(convert(source, none, 128, stopPastForty, 2, false).outcome, ConvertOutcome::Stopped);
    EXPECT_FALSE(fileExists(none));
    std::vector<std::string> left = leftIn(dir.path);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in \"q\" 'é'", "stopped.mp3"}));
}

// A stop at the first progress report, while the decoder runs, ends the decoder and
// writes no MP3.
TEST_F(ConvertEntryTest, AStopWhileDecodingWritesNoMp3)
{
    std::string output = dir.path + "never.mp3";
    resetProgress(1);
    ConvertResult result = convert(placeFixture("tone-44100-stereo.m4a", "n.m4a"), output, 128);
    EXPECT_EQ(result.outcome, ConvertOutcome::Stopped);
    EXPECT_FALSE(fileExists(output));
    EXPECT_FALSE(fileExists(temp.wavPath));
}

TEST(PrivateTempFolder, IsPrivateAndRemovedWithItsContents)
{
    PrivateTemp first, second;
    ASSERT_TRUE(CreatePrivateTemp(first));
    ASSERT_TRUE(CreatePrivateTemp(second));
    EXPECT_NE(first.folder, second.folder);
    EXPECT_EQ(first.wavPath, first.folder + "tmp.000");
    EXPECT_EQ(fs::status(first.folder).permissions() & fs::perms::all, fs::perms::owner_all);
    testsupport::writeFile(first.wavPath, {1, 2, 3});
    std::string folder = first.folder;
    RemovePrivateTemp(first);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(first.folder.empty());
    RemovePrivateTemp(second);
    RemovePrivateTemp(second);  // a second removal is harmless
}

TEST(TonekitBinding, BindsAllFortyTwoNames)
{
    TonekitBinding binding;
    ASSERT_EQ(BindLibrary(binding), 1);
    EXPECT_TRUE(BindingComplete(binding)) << binding.firstMissing;
    EXPECT_EQ(binding.missingCount, 0);
    ASSERT_NE(binding.strcat5, nullptr);
    EXPECT_STREQ(binding.strcat5("a", "/", "b", nullptr, ".mp3"), "a/b.mp3");
    ReleaseLibrary(binding);
    EXPECT_EQ(binding.library, nullptr);
    EXPECT_EQ(binding.strcat5, nullptr);
}

// brisktune-cli's encoder reads the decoded audio while the decoder writes it, and its
// progress moves meanwhile: a stand-in decoder writes half of faad's WAV for the
// fixture and waits, saying how far it is as faad does, until the progress has passed
// 0, then writes the rest (it gives up waiting after ten seconds, and says so).
TEST_F(ConvertEntryTest, TheStreamingEncodersProgressMovesWhileTheDecoderRuns)
{
    const std::string source = placeFixture("tone-44100-stereo.m4a", "p.m4a");
    const std::string real = dir.path + "real.wav";
    ASSERT_TRUE(DecodeToWav(binFolder, source.c_str(), real.c_str(), nullptr, nullptr));
    std::vector<uint8_t> bytes = testsupport::readFile(real);
    ASSERT_GT(bytes.size(), 44u + 44100 * 4);
    // What the decoder leaves in the header until its end: both sizes 0.
    std::vector<uint8_t> zeroed = bytes;
    for (size_t at : {4u, 40u})
        zeroed[at] = zeroed[at + 1] = zeroed[at + 2] = zeroed[at + 3] = 0;
    testsupport::writeFile(dir.path + "zeroed.wav", zeroed);
    const size_t half = 44 + (bytes.size() - 44) / 8 * 4;
    goFile = dir.path + "go";
    const std::string script = "#!/bin/sh\n"
                               "head -c " +
                               std::to_string(half) + " '" + dir.path +
                               "zeroed.wav' > \"$3\" || exit 1\n"
                               "i=0\n"
                               "while [ ! -e '" +
                               goFile +
                               "' ]; do\n"
                               "  i=$((i + 1)); if [ $i -gt 500 ]; then : > '" +
                               dir.path +
                               "timed out'; break; fi\n"
                               "  echo \" 50% decoding $5.\"; sleep 0.02\n"
                               "done\n"
                               "tail -c +" +
                               std::to_string(half + 1) + " '" + dir.path +
                               "zeroed.wav' >> \"$3\" || exit 1\n"
                               "dd if='" +
                               real +
                               "' of=\"$3\" bs=44 count=1 conv=notrunc 2>/dev/null || exit 1\n"
                               "echo \"Decoding $5 took:  0.00 sec.  0.00x real-time.\"\n";
    useDecoder(script.c_str());
    const std::string output = dir.path + "p.mp3";
    ConvertResult result = convert(source, output, 128, progressThatSaysGo, 2);
    goFile.clear();
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    EXPECT_TRUE(fileExists(dir.path + "go"));
    EXPECT_FALSE(fileExists(dir.path + "timed out")) << "the progress stood still while the decoder ran";
    EXPECT_EQ(lastPercent, 100);
    Mp3Probe probe = ProbeMp3(output);
    ASSERT_TRUE(probe.opened);
    EXPECT_NEAR(probe.seconds, (bytes.size() - 44) / (44100.0 * 4), kEncoderSlack);
}
