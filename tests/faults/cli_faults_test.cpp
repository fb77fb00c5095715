// Faults around brisktune-cli, run as real processes: its workers killed, the program
// itself killed, two runs writing one name at once, signals over older MP3s, an
// output folder removed under it, FIFOs, names with line breaks. After each fault an
// older MP3 is byte for byte what it was, no part file and no temporary folder stays,
// and the exit status and the reported reason are right.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli_run.h"
#include "fault_process.h"
#include "platform/part_file.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::readText;
using testsupport::TempDir;

namespace {

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// `text` with every mark replaced by its text.
std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& marks)
{
    for (const auto& [mark, value] : marks)
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    return text;
}

class CliFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        BecomeSubreaper();
        fs::create_directories(tmp);
    }
    // Nothing of a run stays in its temporary root.
    void expectNoTemporaryFolder() { EXPECT_TRUE(TempFoldersIn(tmp).empty()) << "a temporary folder was left"; }

    // After a killed run that left `out`'s song.mp3 (the older MP3) alone: a later run
    // into `out` converts, removes the part file and the temporary folder of the ended
    // processes, and still leaves song.mp3 alone.
    void expectALaterRunClearsUp(const std::string& out)
    {
        CliRunOptions options;
        options.tmpdir = tmp;
        CliRun later =
            RunCli({"-o", out, testsupport::copyFixture("tone-44100-stereo.m4a", dir.file("b/other.m4a"))}, options);
        EXPECT_EQ(later.exitCode, 0) << later.err;
        EXPECT_EQ(readFile(out + "song.mp3"), OlderMp3());
        EXPECT_TRUE(PartFilesIn(out).empty());
        EXPECT_TRUE(LooksLikeMp3(out + "other.mp3"));
        expectNoTemporaryFolder();
    }

    // A program folder of its own (returned, ending in '/'), with a stand-in
    // decoder that writes part of the temporary WAV, leaves its pid in decoder.pid and
    // waits until a file named release appears there, so a signal comes mid-decode.
    std::string programWithHeldDecoder()
    {
        const std::string program = dir.file("program/");
        fs::create_directories(program);
        for (const char* file : {"brisktune-cli", "tonekit.so", "lame_enc.so"})
            fs::copy_file(std::string(BRISKTUNE_BIN_DIR) + "/" + file, program + file);
        const std::string decoder = program + "faad";
        // Called as: faad -d -o <output> -- <source>.
        testsupport::writeFile(decoder, [] {
            std::string script = "#!/bin/sh\n"
                                 "head -c 3000000 /dev/zero > \"$3\" || exit 1\n"
                                 "echo $$ > \"$(dirname \"$0\")/decoder.pid\"\n"
                                 "while [ ! -e \"$(dirname \"$0\")/release\" ]; do sleep 0.01; done\n";
            return std::vector<uint8_t>(script.begin(), script.end());
        }());
        fs::permissions(decoder, fs::perms::owner_all);
        return program;
    }

    TempDir dir;
    const std::string tmp = dir.file("tmp/");
};

TEST_F(CliFaults, AKilledWorkerFailsItsFileWithTheReasonAndANewWorkerTakesTheRest)
{
    const std::string out = dir.file("out \xC3\xA9/");
    fs::create_directories(out);
    std::vector<std::string> arguments{"-j", "1", "-o", out};
    for (const char* name : {"b1", "b2", "b3", "b4"})
        arguments.push_back(
            name == std::string("b1")
                ? PlaceLongSource(dir.file("in/b1.m4a"))
                : testsupport::copyFixture("tone-44100-stereo.m4a", dir.file(std::string("in/") + name + ".m4a")));
    testsupport::writeFile(out + "b1.mp3", OlderMp3());
    BackgroundCli run = StartCli(arguments, tmp, dir.file("log."));
    pid_t worker = WriterOfPartFile(out);
    ASSERT_GT(worker, 0) << readText(run.errPath);
    ASSERT_EQ(kill(worker, SIGKILL), 0);
    EXPECT_EQ(WaitCli(run), 1);
    const std::string err = readText(run.errPath), text = readText(run.outPath);
    EXPECT_NE(err.find("failed: " + dir.file("in/b1.m4a") + ": the worker ended unexpectedly: signal 9"),
              std::string::npos)
        << err;
    for (const char* name : {"b2", "b3", "b4"}) {
        EXPECT_EQ(count(text, std::string("converted: ") + dir.file("in/") + name + ".m4a"), 1u) << text;
        EXPECT_TRUE(LooksLikeMp3(out + name + ".mp3"));
    }
    EXPECT_EQ(readFile(out + "b1.mp3"), OlderMp3());
    EXPECT_TRUE(PartFilesIn(out).empty());
    expectNoTemporaryFolder();
}

TEST_F(CliFaults, WhenNoWorkerCanStartEveryFileIsListedAsNotConverted)
{
    std::vector<std::string> arguments{"-j", "2"};
    for (const char* name : {"a", "b", "c"})
        arguments.push_back(testsupport::copyFixture("tone-44100-stereo.m4a", dir.file(std::string(name) + ".m4a")));
    CliRunOptions options;
    options.openFileLimit = 4;  // no room for a worker's pipes
    options.tmpdir = tmp;
    CliRun run = RunCli(arguments, options);
    EXPECT_EQ(run.exitCode, 1);
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_NE(run.err.find("failed: " + dir.file(std::string(name) + ".m4a") +
                               ": not converted: no worker process could be started"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fileExists(dir.file(std::string(name) + ".mp3")));
    }
    expectNoTemporaryFolder();
}

TEST_F(CliFaults, AKilledRunLeavesItsOlderMp3AndALaterRunClearsWhatItLeft)
{
    const std::string out = dir.file("out/");
    fs::create_directories(out);
    testsupport::writeFile(out + "song.mp3", OlderMp3());
    BackgroundCli run = StartCli({"-o", out, PlaceLongSource(dir.file("a/song.m4a"))}, tmp, dir.file("log1."));
    pid_t worker = WriterOfPartFile(out);
    ASSERT_GT(worker, 0) << readText(run.errPath);
    ASSERT_EQ(kill(run.pid, SIGKILL), 0);
    EXPECT_EQ(WaitCli(run), 128 + SIGKILL);
    // Its worker ends at its next report to the parent that is gone.
    ASSERT_TRUE(WaitGone(worker)) << "the worker outlived its program";
    EXPECT_EQ(readFile(out + "song.mp3"), OlderMp3());
    EXPECT_FALSE(TempFoldersIn(tmp).empty()) << "a killed run cannot clear up itself";

    expectALaterRunClearsUp(out);
}

TEST_F(CliFaults, ARunKilledWhileDecodingLeavesNoTemporaryFolderAfterTheNextRun)
{
    const std::string program = programWithHeldDecoder();
    const std::string out = dir.file("out/");
    fs::create_directories(out);
    testsupport::writeFile(out + "song.mp3", OlderMp3());
    BackgroundCli run = StartCli({"-o", out, PlaceLongSource(dir.file("a/song.m4a"))}, tmp, dir.file("log."),
                                 program + "brisktune-cli");
    ASSERT_TRUE(WaitFor([&] { return fileExists(program + "decoder.pid"); })) << readText(run.errPath);
    std::string folderLeft = TempFoldersIn(tmp).empty() ? "" : tmp + TempFoldersIn(tmp)[0];
    ASSERT_TRUE(fileExists(folderLeft + "/tmp.000"));
    ASSERT_EQ(kill(run.pid, SIGKILL), 0);
    EXPECT_EQ(WaitCli(run), 128 + SIGKILL);
    testsupport::writeFile(program + "release", {});
    // The orphaned worker and decoder end on their own once released.
    EXPECT_TRUE(WaitFor([] { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }));
    EXPECT_TRUE(fs::exists(folderLeft)) << "a killed run cannot clear up itself";
    expectALaterRunClearsUp(out);
}

// A run splitting a book by its chapters is stopped while the book decodes, after it
// made the book's folder: the empty folder goes with the run, and a later run with
// --existing skip converts the book (an empty folder holds nothing to skip for). A
// folder that was there before the stopped run stays.
TEST_F(CliFaults, AStoppedSplitLeavesNoEmptyBookFolderToSkipFor)
{
    const std::string program = programWithHeldDecoder();
    const std::string book = testsupport::copyFixture("book-chapters.m4b", dir.file("in/Tiny Böök.m4b"));
    for (const bool folderBefore : {false, true}) {
        SCOPED_TRACE(folderBefore ? "the book's folder was there, empty" : "the run made the book's folder");
        const std::string out = dir.file(folderBefore ? "out2/" : "out1/");
        const std::string folder = out + "Tiny Böök/";
        fs::create_directories(folderBefore ? folder : out);
        fs::remove(program + "release");
        fs::remove(program + "decoder.pid");
        BackgroundCli run =
            StartCli({"--split-chapters", "-o", out, book}, tmp, dir.file("log."), program + "brisktune-cli");
        ASSERT_TRUE(WaitFor([&] { return fileExists(program + "decoder.pid"); })) << readText(run.errPath);
        ASSERT_TRUE(fs::is_directory(folder));
        ASSERT_EQ(kill(run.pid, SIGINT), 0);
        EXPECT_EQ(WaitCli(run), 128 + SIGINT) << readText(run.errPath);
        testsupport::writeFile(program + "release", {});
        EXPECT_EQ(fs::exists(folder), folderBefore);
        expectNoTemporaryFolder();

        CliRunOptions options;
        options.tmpdir = tmp;
        const CliRun later = RunCli({"--existing", "skip", "--split-chapters", "-o", out, book}, options);
        EXPECT_EQ(later.exitCode, 0) << later.err;
        EXPECT_NE(later.out.find("converted: " + book + " -> " + folder + " (3 MP3s)"), std::string::npos) << later.out;
        for (const char* chapter : {"01 - Opening.mp3", "02 - Part 2_3: The Middle.mp3", "03 - Ending.mp3"})
            EXPECT_TRUE(LooksLikeMp3(folder + chapter)) << chapter;
    }
}

// The first run is held while its part file is half written; the second runs to its
// end meanwhile and writes the name; the first then finishes. Its name is decided
// then, as --existing says: replace takes the name with a whole MP3, the first one's;
// skip leaves the second's MP3 and reports the first skipped; number leaves it and
// takes the next free name, reporting that. No run loses the other's MP3 unasked.
TEST_F(CliFaults, TwoRunsWritingOneNameDecideTheNameWhenTheMp3IsComplete)
{
    const std::string first = PlaceLongSource(dir.file("a/song.m4a"));
    const std::string second = testsupport::copyFixture("tone-48000-stereo.m4a", dir.file("b/song.m4a"));
    const std::string reference = dir.file("reference/");
    fs::create_directories(reference);
    CliRunOptions options;
    options.tmpdir = tmp;
    ASSERT_EQ(RunCli({"-o", reference, first}, options).exitCode, 0);
    fs::create_directories(reference + "b/");
    ASSERT_EQ(RunCli({"-o", reference + "b/", second}, options).exitCode, 0);
    const std::vector<uint8_t> firstMp3 = readFile(reference + "song.mp3");
    const std::vector<uint8_t> secondMp3 = readFile(reference + "b/song.mp3");

    const struct {
        const char* existing;
        const char* firstSays;  // the first run's line, after its source and " -> " + the folder
        const char* firstAt;    // where the first run's MP3 is ("": nowhere)
    } cases[] = {
        {"replace", "converted: %s -> %ssong.mp3\n", "song.mp3"},
        {"skip", "skipped: %s -> %ssong.mp3 is already there\n", ""},
        {"number", "converted: %s -> %ssong (2).mp3\n", "song (2).mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing);
        const std::string out = dir.file(std::string("O ") + c.existing + "/");
        fs::create_directories(out);
        BackgroundCli a = StartCli({"--existing", c.existing, "-o", out, first}, tmp, dir.file("logA."));
        pid_t worker = WriterOfPartFile(out);
        ASSERT_GT(worker, 0) << readText(a.errPath);
        ASSERT_EQ(kill(worker, SIGSTOP), 0);
        CliRun b = RunCli({"--existing", c.existing, "-o", out, second}, options);
        EXPECT_EQ(b.exitCode, 0) << b.err;
        EXPECT_EQ(readFile(out + "song.mp3"), secondMp3);
        EXPECT_EQ(PartFilesIn(out).size(), 1u) << "the held run's part file is left alone";
        ASSERT_EQ(kill(worker, SIGCONT), 0);
        EXPECT_EQ(WaitCli(a), 0) << readText(a.errPath);
        char line[2048];
        snprintf(line, sizeof line, c.firstSays, first.c_str(), out.c_str());
        EXPECT_EQ(readText(a.outPath), line);
        if (*c.firstAt) {
            EXPECT_EQ(readFile(out + c.firstAt), firstMp3);
        }
        if (std::string(c.existing) != "replace") {
            EXPECT_EQ(readFile(out + "song.mp3"), secondMp3) << "the second run's MP3 is kept";
        }
        const auto names = std::distance(fs::directory_iterator(out), fs::directory_iterator());
        EXPECT_EQ(names, std::string(c.existing) == "number" ? 2 : 1);
        EXPECT_TRUE(PartFilesIn(out).empty());
        expectNoTemporaryFolder();
    }
}

TEST_F(CliFaults, StopSignalsLeaveOlderMp3sAsTheyWere)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir run;
        std::vector<std::string> arguments{"-j", "2"};
        for (int i = 0; i < 6; ++i) {
            std::string source = PlaceLongSource(run.file("in/s" + std::to_string(i) + ".m4a"));
            testsupport::writeFile(run.file("in/s" + std::to_string(i) + ".mp3"), OlderMp3());
            arguments.push_back(source);
        }
        CliRunOptions options;
        options.tmpdir = tmp;
        options.stopSignal = signal;
        CliRun result = RunCli(arguments, options);
        EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
        for (int i = 0; i < 6; ++i) {
            std::string output = run.file("in/s" + std::to_string(i) + ".mp3");
            bool reported = result.out.find(" -> " + output + "\n") != std::string::npos;
            if (reported) {
                EXPECT_TRUE(LooksLikeMp3(output)) << output;
            } else {
                EXPECT_EQ(readFile(output), OlderMp3()) << output;
            }
        }
        EXPECT_TRUE(PartFilesIn(run.file("in/")).empty());
        expectNoTemporaryFolder();
    }
}

TEST_F(CliFaults, AnOutputFolderRemovedDuringTheEncodingFailsTheFile)
{
    const std::string out = dir.file("gone/");
    fs::create_directories(out);
    BackgroundCli run = StartCli({"-o", out, PlaceLongSource(dir.file("in/long.m4a"))}, tmp, dir.file("log."));
    pid_t worker = WriterOfPartFile(out);
    ASSERT_GT(worker, 0) << readText(run.errPath);
    ASSERT_EQ(kill(worker, SIGSTOP), 0);  // the folder goes while the MP3 is half written
    fs::remove_all(out);
    ASSERT_EQ(kill(worker, SIGCONT), 0);
    EXPECT_EQ(WaitCli(run), 1);
    const std::string err = readText(run.errPath);
    EXPECT_NE(err.find("failed: " + dir.file("in/long.m4a") + ": The MP3 " + out), std::string::npos) << err;
    EXPECT_NE(err.find("long.mp3 was removed or replaced (or its folder) before its conversion ended"),
              std::string::npos)
        << err;
    EXPECT_EQ(readText(run.outPath).find("converted:"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
    expectNoTemporaryFolder();
}

TEST_F(CliFaults, OnlyRegularFilesAreTakenAndAFifoNeverHangsTheRun)
{
    const std::string fifo = dir.file("x.m4a");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A link to another FIFO (one to the same would name the same file, taken once).
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    fs::create_symlink(dir.file("pipe"), dir.file("link.m4a"));
    fs::create_directories(dir.file("folder"));
    ASSERT_EQ(mkfifo(dir.file("folder/y.m4a").c_str(), 0600), 0);  // a folder's FIFO is not listed
    const std::string good = testsupport::copyFixture("tone-44100-stereo.m4a", dir.file("folder/good.m4a"));
    CliRunOptions options;
    options.tmpdir = tmp;
    CliRun run = RunCli({fifo, dir.file("link.m4a"), dir.file("folder")}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.find("[test:"), std::string::npos) << "the run hung";
    EXPECT_NE(run.err.find("failed: " + fifo + ": not a regular file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("failed: " + dir.file("link.m4a") + ": not a regular file"), std::string::npos);
    EXPECT_EQ(run.err.find("y.m4a"), std::string::npos);
    EXPECT_EQ(count(run.out, "converted: "), 1u);
    EXPECT_TRUE(LooksLikeMp3(dir.file("folder/good.mp3")));
    expectNoTemporaryFolder();
}

// A FIFO where the run would write is refused without being opened: at an MP3's name
// that file fails and the others convert; at the output folder's write probe the run
// ends before it starts. Neither waits for a reader, and a reader that waits on the
// FIFO is given nothing.
TEST_F(CliFaults, AFifoWhereTheRunWritesIsRefusedWithoutWaitingOnIt)
{
    struct Case {
        const char* what;
        const char* fifoName;
        bool reader;
        const char* problem;  // after the run's path for the FIFO
        size_t converted;
    } cases[] = {
        {"at the MP3's name", "song.mp3", false, "failed: {in}song.m4a: Cannot write {fifo}: not a regular file\n", 1},
        {"at the MP3's name, a reader waiting", "song.mp3", true,
         "failed: {in}song.m4a: Cannot write {fifo}: not a regular file\n", 1},
        {"at the write probe", ".brisktune-cli-write-test", false,
         "brisktune-cli: Cannot write into the output folder {out}: {fifo} is not a regular file; nothing was "
         "converted.\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir run;
        const std::string in = run.file("in \xC3\xA9/"), out = run.file("out/"), fifo = out + c.fifoName;
        fs::create_directories(out);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int reader = c.reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        ASSERT_EQ(c.reader, reader >= 0);
        CliRunOptions options;
        options.tmpdir = tmp;
        options.runLimitSeconds = 20;
        CliRun result = RunCli({"-o", out, testsupport::copyFixture("tone-44100-stereo.m4a", in + "song.m4a"),
                                testsupport::copyFixture("tone-44100-stereo.m4a", in + "other.m4a")},
                               options);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(result.err, filled(c.problem, {{"{in}", in}, {"{out}", out}, {"{fifo}", fifo}}));
        EXPECT_EQ(count(result.out, "converted: "), c.converted) << result.out;
        EXPECT_EQ(fileExists(out + "other.mp3"), c.converted == 1);
        struct stat info {};
        EXPECT_TRUE(lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(read(reader, &byte, 1), 0) << "something was written into the FIFO";
            close(reader);
        }
        EXPECT_TRUE(PartFilesIn(out).empty());
        expectNoTemporaryFolder();
    }
}

// A symbolic link at an MP3's name in a sticky, world-writable folder (/tmp) is what
// another user plants there to have a file of ours overwritten: brisktune-cli follows
// it only where the kernel's protected_symlinks rule would (whatever that setting is
// on this machine), that is for a link of its own user or of the folder's owner; in a
// folder that is not sticky any link is followed, and its target replaced. A refused
// link fails its file with the link named, and its target keeps every byte.
TEST_F(CliFaults, ALinkAtAnMp3sNameIsFollowedOnlyWhereTheKernelRuleAllows)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a link of another user is made with lchown, which needs root";
    constexpr uid_t kOther = 65534;  // nobody
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t linkOwner, folderOwner;
        bool followed;
    } cases[] = {
        {"another user's link in a sticky shared folder", 01777, kOther, 0, false},
        {"our own link there", 01777, 0, 0, true},
        {"the folder owner's link there", 01777, kOther, kOther, true},
        {"another user's link in a folder that is not sticky", 0777, kOther, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir run;
        const std::string in = run.file("in \xC3\xA9/"), shared = run.file("shared/");
        const std::string victim = run.file("victim/kept.mp3"), link = shared + "song.mp3";
        fs::create_directories(shared);
        fs::create_directories(run.file("victim"));
        testsupport::writeFile(victim, OlderMp3());
        ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        CliRunOptions options;
        options.tmpdir = tmp;
        CliRun result =
            RunCli({"-o", shared, testsupport::copyFixture("tone-44100-stereo.m4a", in + "song.m4a")}, options);
        if (c.followed) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_TRUE(LooksLikeMp3(victim)) << "the link's target is replaced by the MP3";
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, "failed: " + in + "song.m4a: Cannot write " + link + ": " + link +
                                      " is a symbolic link owned by another user in a shared folder; remove it or "
                                      "choose another output folder\n");
            EXPECT_EQ(readFile(victim), OlderMp3());
        }
        struct stat info {};
        EXPECT_TRUE(lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid == c.linkOwner)
            << "the link itself stays as it was";
        EXPECT_TRUE(PartFilesIn(shared).empty());
        EXPECT_TRUE(PartFilesIn(run.file("victim/")).empty());
        expectNoTemporaryFolder();
    }
}

TEST_F(CliFaults, NamesWithControlCharactersStayOnTheirLine)
{
    const std::string folder = dir.file("in/");
    const std::string good = testsupport::copyFixture("tone-44100-stereo.m4a", folder + "a\nb's\t.m4a");
    const std::string bad = folder + "c\nd.txt";
    testsupport::writeFile(bad, {1});
    CliRunOptions options;
    options.tmpdir = tmp;
    CliRun run = RunCli({good, bad}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "converted: $'" + folder + "a\\nb\\'s\\t.m4a' -> $'" + folder + "a\\nb\\'s\\t.mp3'\n");
    EXPECT_EQ(run.err, "failed: $'" + folder +
                           "c\\nd.txt': not an AAC, MP4-family or audiobook file (.aac, .m4a, .m4b, .m4r, .mp4, "
                           ".3gp, .3g2)\n");
    EXPECT_TRUE(LooksLikeMp3(folder + "a\nb's\t.mp3"));
}

}  // namespace
