// Faults met by the engine itself: the encoder's part files, a stop, a full disk, an
// output removed during the encoding, a FIFO as source, a buffer that ends in half a
// frame, leftovers of ended processes. The engine is reached as the programs reach
// it: tonekit.so bound by name, the real faad and lame_enc.so in the program folder.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "conversion/convert_entry.h"
#include "conversion/private_temp.h"
#include "conversion/tonekit_binding.h"
#include "convert_entry_mp3_probe.h"
#include "fault_process.h"
#include "platform/part_file.h"
#include "platform/program_path.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// What the encoder's progress function does: it has no context, so the plan of the
// running test is kept here (one test at a time in this process).
struct FaultPlan {
    // Compared with each percent the encoder reports. With 30, reports of 10, 25 and 33 make the
    // fault fire at 33.
    int atPercent = 30;           // the fault comes at the first report at or past this
    std::function<void()> fault;  // may be empty
    // Once fired, faultProgress returns 0 for this and every later report, which the encoder takes
    // as a stop.
    bool stopThen = false;        // answer 0 from the fault on
    // Set at the first firing, so the fault runs at most once per plan; tests read it to check
    // that the run got that far.
    bool fired = false;
};

// A function-local static, shared by faultProgress and the tests. Each test resets it before it
// converts.
FaultPlan& plan()
{
    static FaultPlan current;
    return current;
}

// Fires the plan once, at the first report at or past atPercent, running the fault inside the
// encoder's callback while its part file is still open. It returns 1 to go on, or 0 from the
// firing on when stopThen is set.
int32_t faultProgress(int32_t percent)
{
    FaultPlan& p = plan();
    if (!p.fired && percent >= p.atPercent) {
        p.fired = true;
        if (p.fault)
            p.fault();
    }
    return p.fired && p.stopThen ? 0 : 1;
}

// Sorted names in the folder. A missing folder, or an error while reading it, gives what was
// gathered so far (often nothing) instead of throwing.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code code;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Binds tonekit.so once for the whole suite and shares the binding statically. Each test gets a
// fresh private temp folder for the WAV and a cleared fault plan.
class EngineFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_EQ(BindLibrary(binding, &error), 1) << error;
        ASSERT_TRUE(binding.RAM2MP3 && binding.OpenWAV);
    }
    static void TearDownTestSuite() { ReleaseLibrary(binding); }
    void SetUp() override
    {
        ASSERT_TRUE(CreatePrivateTemp(temp));
        // Clears the plan so a fault or stop left by the previous test cannot fire in this one.
        plan() = FaultPlan{};
    }
    void TearDown() override { RemovePrivateTemp(temp); }

    // A source path with spaces, quotes and a non-ASCII letter, so quoting and encoding of paths
    // are exercised too.
    std::string longSource() { return PlaceLongSource(dir.file("in 'q' é/long song.m4a")); }

    // The request keeps raw c_str pointers into source, output, temp and folder. These stay valid
    // because the strings outlive the ConvertEntry call.
    ConvertResult convert(const std::string& source, const std::string& output)
    {
        ConvertRequest request;
        request.binding = &binding;
        request.sourcePath = source.c_str();
        request.outputPath = output.c_str();
        request.bitrate = 128;
        request.tempWavPath = temp.wavPath.c_str();
        request.programFolder = folder.c_str();
        request.progress = faultProgress;
        request.keepStopped = true;  // the window's way: a stop keeps a shorter MP3 where no file was
        return ConvertEntry(request);
    }

    static TonekitBinding binding;
    const std::string folder = platform::executableFolder();
    TempDir dir;
    PrivateTemp temp;
};

TonekitBinding EngineFaults::binding;

// partFileName must give a name of at most 255 bytes that starts with '.', ends in ".part" and
// carries the writer's pid back out through partFileProcess.
TEST(PartFileNames, CarryTheWriterAndFitEveryName)
{
    // A long name of two-byte letters: the shortening must not cut one in half.
    std::string wide;
    // 125 two-byte letters make 250 bytes, so adding a dot, a pid and a count passes 255 and
    // forces a shortening.
    for (int i = 0; i < 125; ++i)
        wide += "\xC3\xA9";
    struct Case {
        std::string finalName;
        long pid;
        unsigned n;
    } cases[] = {
        {"song.mp3", 4242, 1},
        {"a \"b\" 'c' \xC3\xA9.mp3", 7, 12},
        {std::string(250, 'x') + ".mp3", 4194304, 99},
        {wide, 1, 1},
    };
    for (const Case& c : cases) {
        std::string name = platform::partFileName(c.finalName, c.pid, c.n);
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name[0], '.');
        EXPECT_EQ(name.substr(name.size() - 5), ".part");
        EXPECT_EQ(platform::partFileProcess(name), c.pid);
        std::string marker(1, '.');
        marker += std::to_string(c.pid);
        marker += '.';
        // The byte just before ".<pid>." must not be a lead byte 0xC3. If it were, the shortening
        // would have cut a two-byte letter in half.
        EXPECT_NE(static_cast<unsigned char>(name[name.rfind(marker) - 1]), 0xC3u);
        // Names under 200 bytes need no shortening, so the whole final name must follow the
        // leading dot.
        if (c.finalName.size() < 200) {
            EXPECT_EQ(name.find(c.finalName), 1u);
        }
    }
    // Each of these lacks the leading dot, a numeric pid and count, or the ".part" ending, so
    // partFileProcess must give 0 for it.
    for (const char* notOne : {"song.mp3", ".song.mp3", ".song.mp3.12.part.x", ".song.mp3.x.1.part", "..1.1.part",
                               ".song.mp3.12..part", "song.mp3.12.1.part"})
        EXPECT_EQ(platform::partFileProcess(notOne), 0) << notOne;
}

// Writing an MP3 into a folder sweeps out part files of ended processes. It keeps our own part
// files, non-part names, names with extra text after ".part", folders, links and, when run as
// root, another user's file.
TEST_F(EngineFaults, PartFilesOfEndedProcessesGoWhenTheFolderIsWrittenAgainAndNothingElseDoes)
{
    const std::string out = dir.file("out/");
    fs::create_directories(out);
    const long ended = EndedProcessId();
    const long own = getpid();
    auto part = [&](const char* name, long pid) { return out + platform::partFileName(name, pid, 1); };
    testsupport::writeFile(part("stale.mp3", ended), {1, 2, 3});
    testsupport::writeFile(part("mine.mp3", own), {1});
    testsupport::writeFile(out + "song.mp3", {4});
    testsupport::writeFile(part("kept.mp3", ended) + ".x", {5});
    fs::create_directory(part("a folder.mp3", ended));
    // A link named like a stale part file must not be removed, and its target must not be touched
    // either.
    fs::create_symlink(out + "song.mp3", part("a link.mp3", ended));
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        testsupport::writeFile(part("another user's.mp3", ended), {6});
        ASSERT_EQ(chown(part("another user's.mp3", ended).c_str(), 65534, 65534), 0);
    }
    // 176,400 bytes in 4-byte frames (16-bit stereo) is one second of silence at 44100 Hz.
    std::vector<uint8_t> pcm(44100 * 4, 0);
    AudioBuffer input{pcm.data(), static_cast<uint32_t>(pcm.size()), 4};
    WAVEFORMATEX format = testsupport::pcmFormat(44100, 16, 2);
    ASSERT_EQ(binding.RAM2MP3(&input, 1.0, &format, 128, 0, (out + "new.mp3").c_str(), nullptr), 1);

    EXPECT_FALSE(fileExists(part("stale.mp3", ended)));
    // symlink_status checks each name itself, so the link counts as kept even where its target is
    // what exists.
    for (std::string kept : {part("mine.mp3", own), out + "song.mp3", part("kept.mp3", ended) + ".x",
                             part("a folder.mp3", ended), part("a link.mp3", ended)})
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    if (asRoot) {
        EXPECT_TRUE(fileExists(part("another user's.mp3", ended)));
    }
    EXPECT_TRUE(fileExists(out + "new.mp3"));
}

TEST_F(EngineFaults, AnOlderMp3IsNeverReplacedByAFragmentOrLostToAFault)
{
    struct Case {
        const char* what;
        bool older;  // an MP3 of that name was there before
        bool stop;   // the fault is a stop
        std::function<void(const std::string& out)> fault;
        ConvertOutcome outcome;
        const char* reason;    // part of the reason for Failed
        bool planted = false;  // the fault puts a file of its own under the part's name
    };
    // Removes every part file at the moment the fault fires, while the encoder is still writing.
    auto removeParts = [](const std::string& out) {
        for (const std::string& name : PartFilesIn(out))
            fs::remove(out + name);
    };
    // Moves each part file away and puts a new file {9, 9} under its name, so the encoder's file
    // is no longer the one at that name.
    auto replaceParts = [](const std::string& out) {
        for (const std::string& name : PartFilesIn(out)) {
            fs::rename(out + name, out + "moved away");
            testsupport::writeFile(out + name, {9, 9});
        }
    };
    const std::vector<Case> cases = {
        {"a stop over an older MP3", true, true, nullptr, ConvertOutcome::Stopped, ""},
        {"a stop with no file before", false, true, nullptr, ConvertOutcome::Stopped, ""},
        {"the part file removed", true, false, removeParts, ConvertOutcome::Failed, "was removed or replaced"},
        // What took the part file's name is not ours: it stays, and so does what was moved.
        {"the part file replaced", true, false, replaceParts, ConvertOutcome::Failed, "was removed or replaced", true},
        {"the output folder removed", false, false, [](const std::string& out) { fs::remove_all(out); },
         ConvertOutcome::Failed, "was removed or replaced (or its folder)"},
    };
    const std::string source = longSource();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir.file(std::string("out ") + c.what + "/");
        fs::create_directories(out);
        const std::string output = out + "long song.mp3";
        if (c.older)
            testsupport::writeFile(output, OlderMp3());
        // The plan is shared, so each case starts from a fresh one.
        plan() = FaultPlan{};
        plan().stopThen = c.stop;
        // The fault captures c and out by reference; both live until convert returns.
        if (c.fault)
            plan().fault = [&] { c.fault(out); };
        ConvertResult result = convert(source, output);
        // Proves the long source reached 30% before its end, so the fault or stop really came
        // mid-way.
        EXPECT_TRUE(plan().fired);
        EXPECT_EQ(result.outcome, c.outcome) << result.reason;
        if (c.outcome == ConvertOutcome::Failed) {
            EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
            EXPECT_NE(result.reason.find(output), std::string::npos) << result.reason;
        }
        // Whatever happened, an older MP3 keeps every byte.
        if (c.older) {
            EXPECT_EQ(readFile(output), OlderMp3());
        } else if (c.stop) {
            Mp3Probe probe = ProbeMp3(output);  // the short MP3 takes the free name
            EXPECT_TRUE(probe.opened);
            EXPECT_GT(probe.seconds, 0.5);
        }
        // Only the planted file, which is not ours, may remain as a part file. The encoder's own
        // part file must be gone.
        EXPECT_EQ(PartFilesIn(out).size(), c.planted ? 1u : 0u);
        if (c.planted && !PartFilesIn(out).empty()) {
            EXPECT_EQ(readFile(out + PartFilesIn(out)[0]), (std::vector<uint8_t>{9, 9}));
        }
        // In the "output folder removed" case the folder no longer exists.
        if (fs::exists(out)) {
            for (const std::string& name : namesIn(out))
                EXPECT_TRUE(name == "long song.mp3" || name == "moved away" || platform::partFileProcess(name) > 0)
                    << name;
        }
        // The temporary WAV is removed even on failure or stop.
        EXPECT_TRUE(fs::is_empty(temp.folder)) << "the temporary WAV is removed";
    }
}

// A 64 KiB tmpfs fills up long before the long source is encoded. Mounting needs privileges, so
// the test is skipped elsewhere.
TEST_F(EngineFaults, AFullDiskFailsWithItsReasonAndLeavesTheOlderMp3)
{
    const std::string mountPoint = dir.file("small disk/");
    fs::create_directories(mountPoint);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "this machine cannot mount a small tmpfs here: " << strerror(errno);
    const std::string output = mountPoint + "long song.mp3";
    testsupport::writeFile(output, OlderMp3());
    ConvertResult result = convert(longSource(), output);
    EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
    EXPECT_NE(result.reason.find("No space left on device"), std::string::npos) << result.reason;
    EXPECT_EQ(readFile(output), OlderMp3());
    // Only the older MP3 is left on the full disk; the part file is removed.
    EXPECT_EQ(namesIn(mountPoint), std::vector<std::string>{"long song.mp3"});
    // MNT_DETACH unmounts lazily, so it works even if something still holds the mount.
    EXPECT_EQ(umount2(mountPoint.c_str(), MNT_DETACH), 0);
}

// Sources must be regular files, which a FIFO, a link to one and a character device are not. A
// read open of a FIFO would block until a writer came, so the check must come before any open for
// reading.
TEST_F(EngineFaults, OnlyRegularFilesAreSources)
{
    const std::string fifo = dir.file("x.m4a");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.file("link to x.m4a");
    fs::create_symlink(fifo, link);
    const std::string output = dir.file("x.mp3");
    testsupport::writeFile(output, OlderMp3());
    // Each case must fail with exactly this reason and leave the older output untouched.
    for (const std::string& source : {fifo, link, std::string("/dev/zero")}) {
        ConvertResult result = convert(source, output);
        EXPECT_EQ(result.outcome, ConvertOutcome::Failed) << source;
        EXPECT_EQ(result.reason, "not a regular file") << source;
    }
    EXPECT_EQ(readFile(output), OlderMp3());
    // A link to a regular file is a regular file.
    const std::string linked = dir.file("link to long.m4a");
    fs::create_symlink(longSource(), linked);
    EXPECT_EQ(convert(linked, dir.file("long.mp3")).outcome, ConvertOutcome::Converted);
}

// One second of PCM plus 1 to 3 trailing bytes: the partial frame is dropped and the rest is
// encoded.
TEST_F(EngineFaults, ABufferEndingInHalfAFrameIsEncodedWithoutItInEveryLayout)
{
    struct Case {
        uint32_t rate;
        uint16_t bits, channels;
        uint32_t extra;  // bytes past the last whole frame
    } cases[] = {
        {44100, 16, 2, 1}, {44100, 16, 2, 2}, {44100, 16, 2, 3}, {48000, 16, 2, 3}, {44100, 16, 1, 1}, {22050, 8, 2, 1},
    };
    for (const Case& c : cases) {
        // Bytes per frame: 16-bit stereo gives 4, 16-bit mono gives 2, 8-bit stereo gives 2.
        const uint32_t frameBytes = c.bits / 8u * c.channels;
        SCOPED_TRACE(std::to_string(c.rate) + " Hz " + std::to_string(c.bits) + " bit " + std::to_string(c.channels) +
                     " channel(s), " + std::to_string(c.extra) + " byte(s) more");
        // For example, 44100 × 4 + 3 = 176,403 bytes. 8-bit PCM is unsigned, so 128 is its
        // silence; 16-bit silence is 0.
        std::vector<uint8_t> pcm(c.rate * frameBytes + c.extra, c.bits == 8 ? 128 : 0);
        AudioBuffer input{pcm.data(), static_cast<uint32_t>(pcm.size()), frameBytes};
        WAVEFORMATEX format = testsupport::pcmFormat(c.rate, c.bits, c.channels);
        const std::string output = dir.file("tail.mp3");
        ASSERT_EQ(binding.RAM2MP3(&input, 1.0, &format, 128, 0, output.c_str(), nullptr), 1);
        Mp3Probe probe = ProbeMp3(output);
        EXPECT_TRUE(probe.opened);
        // The output is expected at 44100 Hz for every input rate, including 48000 and 22050.
        EXPECT_EQ(probe.rate, 44100);
        EXPECT_NEAR(probe.seconds, 1.0, 0.1);
    }
}

// tonekit.so's RAM2MP3 opens its MP3 by the same rule as the engine: a link of another
// user in a sticky, world-writable folder is not followed (EACCES) and its target keeps
// every byte; the same link of our own is followed and its target replaced.
TEST_F(EngineFaults, Ram2Mp3FollowsALinkAtItsNameOnlyWhereTheKernelRuleAllows)
{
    // lchown to another owner needs root, so the test is skipped otherwise.
    if (geteuid() != 0)
        GTEST_SKIP() << "a link of another user is made with lchown, which needs root";
    struct Case {
        const char* what;
        uid_t linkOwner;
        bool followed;
    } cases[] = {{"another user's link", 65534, false}, {"our own link", 0, true}};
    std::vector<uint8_t> pcm(44100 * 4, 0);
    AudioBuffer input{pcm.data(), static_cast<uint32_t>(pcm.size()), 4};
    WAVEFORMATEX format = testsupport::pcmFormat(44100, 16, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shared = dir.file(std::string("shared ") + c.what + "/");
        const std::string victim = dir.file(std::string("victim of ") + c.what + ".mp3"), link = shared + "tone.mp3";
        fs::create_directories(shared);
        // Mode 01777 makes the folder world-writable with the sticky bit, the case where the
        // kernel's protection of links applies.
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        testsupport::writeFile(victim, OlderMp3());
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        // errno is cleared first so that a value left by an earlier call is not mistaken for this
        // call's result.
        errno = 0;
        const int written = binding.RAM2MP3(&input, 1.0, &format, 128, 0, link.c_str(), nullptr);
        // Read at once, before EXPECT or other calls can change errno.
        const int error = errno;
        if (c.followed) {
            EXPECT_EQ(written, 1);
            EXPECT_TRUE(ProbeMp3(victim).opened);
        } else {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(error, EACCES);
            EXPECT_EQ(readFile(victim), OlderMp3());
        }
        // Followed or refused, the link stays a link: the encoder never replaces it with a regular
        // file.
        EXPECT_TRUE(fs::is_symlink(link));
        // No part file may be left in the shared folder or in the test folder around the link's
        // target.
        EXPECT_TRUE(PartFilesIn(shared).empty());
        EXPECT_TRUE(PartFilesIn(dir.path).empty());
    }
}

TEST(StaleTemporaryFolders, OnlyOursOfEndedProcessesGoWhenARunStarts)
{
    TempDir dir;
    const std::string root = dir.path;
    const std::string ended = std::to_string(EndedProcessId());
    const std::string own = std::to_string(getpid());
    fs::create_directories(root + "brisktune-" + ended + "-aB3dE9");
    testsupport::writeFile(root + "brisktune-" + ended + "-aB3dE9/tmp.000", std::vector<uint8_t>(1000, 1));
    fs::create_directories(root + "brisktune-" + own + "-keep01");
    fs::create_directories(root + "elsewhere");
    fs::create_directory_symlink(root + "elsewhere", root + "brisktune-" + ended + "-link01");
    fs::create_directories(root + "brisktune-" + ended + "-short");
    fs::create_directories(root + "brisktune-Xy12ab");  // no process id in the name
    fs::create_directories(root + "brisktune-shot-" + ended + "-abcdef");
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        fs::create_directories(root + "brisktune-" + ended + "-other1");
        ASSERT_EQ(chown((root + "brisktune-" + ended + "-other1").c_str(), 65534, 65534), 0);
    }
    // TMPDIR is changed only around CreatePrivateTemp. It is restored before ASSERT_TRUE, which
    // returns early, so a failure cannot leave the process with a changed TMPDIR.
    const char* previous = getenv("TMPDIR");
    const std::string restore = previous ? previous : "";
    setenv("TMPDIR", root.c_str(), 1);
    PrivateTemp temp;
    const bool made = CreatePrivateTemp(temp);
    if (previous)
        setenv("TMPDIR", restore.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(made);
    // The new folder is named "brisktune-<our pid>-" and then a suffix.
    EXPECT_EQ(temp.folder.find(root + "brisktune-" + own + "-"), 0u) << temp.folder;

    // Only the ended process's folder of the usual shape, with its file, goes. Every other name
    // listed below must stay.
    EXPECT_FALSE(fs::exists(root + "brisktune-" + ended + "-aB3dE9"));
    for (std::string kept :
         {"brisktune-" + own + "-keep01", "brisktune-" + ended + "-link01", std::string("elsewhere"),
          "brisktune-" + ended + "-short", std::string("brisktune-Xy12ab"), "brisktune-shot-" + ended + "-abcdef"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(root + kept))) << kept;
    if (asRoot) {
        EXPECT_TRUE(fs::exists(root + "brisktune-" + ended + "-other1"));
    }
    // Removes the folder this run created in the test's TMPDIR.
    RemovePrivateTemp(temp);
}

}  // namespace
