// brisktune-cli run as a child process over the fixtures.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli_run.h"
#include "conversion/file_paths.h"
#include "convert_entry_mp3_probe.h"
#include "mp3_tag_probe.h"
#include "real_world_inputs.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

namespace fs = std::filesystem;
using testsupport::copyFixture;
using testsupport::fileExists;
using testsupport::fixture;
using testsupport::TempDir;

namespace {

std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(Cli, UsageErrorsExitWith2AndSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"-b", "100", "x.m4a"}, "-b needs one of 256, 128, 64, 32, not 100"},
        {{"-x", "x.m4a"}, "unknown option -x"},
        {{"-j", "0", "x.m4a"}, "-j needs a number"},
        {{"-o"}, "-o needs a value"},
        {{}, "no file or folder to convert"},
        {{"--existing", "keep", "x.m4a"}, "--existing needs one of replace, skip, number, not keep"},
        {{"x.m4a", "--existing"}, "--existing needs one of replace, skip, number"},
        {{"--keep", "x.m4a"}, "unknown option --keep"},
        {{"--max-chapter-minutes", "0", "x.m4a"},
         "--max-chapter-minutes needs a number of minutes from 0.01 to 1000, not 0"},
        {{"--max-chapter-minutes=ten", "x.m4a"},
         "--max-chapter-minutes needs a number of minutes from 0.01 to 1000, not ten"},
        {{"--max-chapter-minutes", "0x10", "x.m4a"},
         "--max-chapter-minutes needs a number of minutes from 0.01 to 1000, not 0x10"},
        {{"x.m4a", "--max-chapter-minutes"}, "--max-chapter-minutes needs a number of minutes from 0.01 to 1000\n"},
        {{"--album-gain", "--no-tags", "in/"}, "--album-gain writes tags: leave out --no-tags"},
    };
    for (const Case& c : cases) {
        CliRun run = RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Usage: brisktune-cli"), std::string::npos);
        // The last line points at the full usage.
        EXPECT_NE(run.err.rfind("Run brisktune-cli --help for the full usage.\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("--keep-folders\n          with -o"), std::string::npos) << "not the whole help";
    }
}

TEST(Cli, HelpAndVersionPrintToStandardOutputAndConvertNothing)
{
    TempDir dir;
    std::string source = copyFixture("tone-44100-stereo.m4a", dir.file("t.m4a"));
    CliRun help = RunCli({"--help", source});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    for (const char* option :
         {"-b KBPS", "-o DIR", "-j N", "--existing replace|skip|number", "--keep-folders", "--split-chapters",
          "--max-chapter-minutes M", "--fat-names", "--version", "Exit status"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
    CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_TRUE(std::regex_match(version.out, std::regex("brisktune-cli [0-9]+\\.[0-9]+(\\.[0-9]+)*\n")))
        << version.out;
    EXPECT_FALSE(fileExists(dir.file("t.mp3")));
}

// The manual page and the bash completion that the package installs name every
// option --help names (in the manual, written with roff's "\-").
TEST(Cli, TheManualAndTheCompletionNameEveryOptionOfTheHelp)
{
    CliRun help = RunCli({"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    const std::string manual = testsupport::readText(BRISKTUNE_PACKAGING_DIR "/man/brisktune-cli.1");
    const std::string completion = testsupport::readText(BRISKTUNE_PACKAGING_DIR "/brisktune-cli.bash-completion");
    std::set<std::string> options;
    const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0)
            continue;  // not a line that introduces options
        for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
            options.insert((*it)[2]);
            if (it->position(2) > 16)
                break;  // the explanation has begun
        }
    }
    ASSERT_GE(options.size(), 10u) << help.out;
    for (const std::string& name : options) {
        std::string roff;
        for (char c : name)
            roff += c == '-' ? "\\-" : std::string(1, c);
        EXPECT_NE(manual.find(roff), std::string::npos) << name << " is not in the manual";
        EXPECT_NE(completion.find(name), std::string::npos) << name << " is not in the completion";
    }
}

// The help and the manual page name every extension of the files that are taken.
TEST(Cli, TheHelpAndTheManualNameEverySourceExtension)
{
    CliRun help = RunCli({"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    const std::string manual = testsupport::readText(BRISKTUNE_PACKAGING_DIR "/man/brisktune-cli.1");
    for (const char* extension : kAudioExtensions) {
        EXPECT_NE(help.out.find(extension), std::string::npos) << extension << "\n" << help.out;
        EXPECT_NE(manual.find(extension), std::string::npos) << extension << " is not in the manual";
    }
}

// An MP3 at the output path before the run: replaced, left with its source skipped,
// or passed over for the next free number.
TEST(Cli, ExistingMp3sAreReplacedSkippedOrNumbered)
{
    struct Case {
        const char* mode;
        const char* written;  // the MP3 this run writes, "" for none
        const char* line;     // the line printed for the source
    } cases[] = {
        {"replace", "Sông é.mp3", "converted: "},
        {"skip", "", "skipped: "},
        {"number", "Sông é (3).mp3", "converted: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        std::string source = copyFixture("tone-44100-stereo.m4a", dir.file("in/Sông é.m4a"));
        fs::create_directories(dir.file("out"));
        // "(2)" lies there too, so numbering has to pass over a taken number.
        for (const char* old : {"out/Sông é.mp3", "out/Sông é (2).mp3"})
            testsupport::writeFile(dir.file(old), {'o', 'l', 'd'});
        CliRun run = RunCli({"--existing", c.mode, "-o", dir.file("out"), source});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string expectedLine =
            c.line + source + " -> " + dir.file("out/") + (*c.written ? c.written : "Sông é.mp3");
        EXPECT_NE(run.out.find(expectedLine), std::string::npos) << run.out;
        std::set<std::string> expected{"Sông é.mp3", "Sông é (2).mp3"};
        if (*c.written)
            expected.insert(c.written);
        EXPECT_EQ(filesIn(dir.file("out")), expected);
        for (const std::string& name : expected) {
            bool ours = name == c.written;
            EXPECT_EQ(LooksLikeMp3(dir.file("out/" + name)), ours) << name;
            if (!ours) {
                EXPECT_EQ(testsupport::readText(dir.file("out/" + name)), "old") << name;
            }
        }
    }
    // Skipping everything is a success, and -q keeps it silent.
    TempDir dir;
    std::string source = copyFixture("tone-44100-stereo.m4a", dir.file("a.m4a"));
    testsupport::writeFile(dir.file("a.mp3"), {'o', 'l', 'd'});
    CliRun quiet = RunCli({"-q", "--existing=skip", source});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");
    // A name with a line break keeps the skipped file's report on one line, quoted.
    std::string broken = copyFixture("tone-44100-stereo.m4a", dir.file("b\nc.m4a"));
    testsupport::writeFile(dir.file("b\nc.mp3"), {'o', 'l', 'd'});
    CliRun skipped = RunCli({"--existing=skip", broken});
    EXPECT_EQ(skipped.exitCode, 0) << skipped.err;
    EXPECT_EQ(std::count(skipped.out.begin(), skipped.out.end(), '\n'), 1) << skipped.out;
    EXPECT_NE(skipped.out.find("skipped: $'" + dir.file("b\\nc.m4a'")), std::string::npos) << skipped.out;
    EXPECT_EQ(testsupport::readText(dir.file("a.mp3")), "old");
}

TEST(Cli, KeepFoldersMirrorsTheTreeOfAFolderUnderTheOutputFolder)
{
    TempDir dir;
    std::string in = dir.file("in put");
    copyFixture("tone-44100-stereo.m4a", in + "/top.m4a");
    copyFixture("tone-22050-mono.aac", in + "/Ärger a/one.aac");
    copyFixture("tone-44100-stereo.m4a", in + "/Ärger a/Ωmega b/two.m4a");
    copyFixture("tone-44100-video.mp4", in + "/Ärger a/Ωmega b/çà c/thrée.mp4");
    // Named directly: into the output folder itself, even though it lies in a subfolder.
    std::string direct = copyFixture("tone-48000-stereo.m4a", dir.file("else where/dïrect.m4a"));
    std::string out = dir.file("out");
    fs::create_directories(out);
    CliRun run = RunCli({"-r", "--keep-folders", "-o", out + "/", in, direct});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::set<std::string> expected{"top.mp3", "Ärger a/one.mp3", "Ärger a/Ωmega b/two.mp3",
                                         "Ärger a/Ωmega b/çà c/thrée.mp3", "dïrect.mp3"};
    EXPECT_EQ(filesIn(out), expected);
    for (const std::string& name : expected)
        EXPECT_TRUE(LooksLikeMp3(out + "/" + name)) << name;
    EXPECT_NE(run.out.find("converted: " + in + "/Ärger a/Ωmega b/çà c/thrée.mp4 -> " + out +
                           "/Ärger a/Ωmega b/çà c/thrée.mp3"),
              std::string::npos)
        << run.out;

    // Without it the tree is flattened as before.
    std::string flat = dir.file("flat");
    fs::create_directories(flat);
    CliRun flatRun = RunCli({"-r", "-o", flat, in});
    ASSERT_EQ(flatRun.exitCode, 0) << flatRun.err;
    EXPECT_EQ(filesIn(flat), (std::set<std::string>{"top.mp3", "one.mp3", "two.mp3", "thrée.mp3"}));
}

TEST(Cli, AMissingFileFailsAndTheOthersGoOn)
{
    TempDir dir;
    std::string good = copyFixture("tone-44100-stereo.m4a", dir.file("gööd \"1\".m4a"));
    std::string missing = dir.file("not here.m4a");
    CliRun run = RunCli({missing, good});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("failed: " + missing + ": No such file"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("converted: " + good + " -> " + dir.file("gööd \"1\".mp3")), std::string::npos) << run.out;
    EXPECT_TRUE(LooksLikeMp3(dir.file("gööd \"1\".mp3")));
}

TEST(Cli, AnOutputFolderThatCannotBeMadeStopsBeforeConverting)
{
    TempDir dir;
    testsupport::writeFile(dir.file("afile"), {'x'});
    std::string source = copyFixture("tone-44100-stereo.m4a", dir.file("t.m4a"));
    const struct {
        std::string folder;
        std::string says;
    } cases[] = {
        {dir.file("afile/out"), "The output folder " + dir.file("afile/out/") + " does not exist"},
        {dir.file("afile"), "The output folder " + dir.file("afile/") + " is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        CliRun run = RunCli({"-o", c.folder, source});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.says + "; nothing was converted"), std::string::npos) << run.err;
        EXPECT_EQ(filesIn(dir.path), (std::set<std::string>{"afile", "t.m4a"}));
    }
}

TEST(Cli, SameNamesGetNumbersWithinARunAndARepeatedRunReplacesItsOwnFiles)
{
    TempDir dir;
    std::string a = copyFixture("tone-44100-stereo.m4a", dir.file("a/Sông.m4a"));
    std::string b = copyFixture("tone-48000-stereo.m4a", dir.file("b/Sông.M4A"));
    std::string out = dir.file("out");
    fs::create_directories(out);
    for (int round = 0; round < 2; ++round) {
        CliRun run = RunCli({"-o", out, "-j", "2", a, b});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(filesIn(out), (std::set<std::string>{"Sông.mp3", "Sông (2).mp3"})) << "round " << round;
        EXPECT_NE(run.out.find(a + " -> " + out + "/Sông.mp3"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(b + " -> " + out + "/Sông (2).mp3"), std::string::npos) << run.out;
    }
}

TEST(Cli, FoldersGiveTheirAudioFilesInNameOrderAndRecursionAddsSubfolders)
{
    TempDir dir;
    std::string in = dir.file("in put");
    copyFixture("tone-44100-stereo.m4a", in + "/b.m4a");
    copyFixture("tone-22050-mono.aac", in + "/a.AAC");
    copyFixture("tone-44100-video.mp4", in + "/sub/c.mp4");
    testsupport::writeFile(in + "/notes.txt", {'n'});
    CliRun flat = RunCli({"-j", "1", in + "/", in + "/b.m4a"});  // b twice: converted once
    ASSERT_EQ(flat.exitCode, 0) << flat.err;
    EXPECT_EQ(count(flat.out, "converted:"), 2u) << flat.out;
    EXPECT_LT(flat.out.find(in + "/a.AAC"), flat.out.find(in + "/b.m4a"));
    EXPECT_FALSE(fileExists(in + "/sub/c.mp3"));

    CliRun deep = RunCli({"-r", "-q", "-b", "64", in});
    ASSERT_EQ(deep.exitCode, 0) << deep.err;
    EXPECT_EQ(deep.out, "") << "-q prints failures only";
    EXPECT_TRUE(LooksLikeMp3(in + "/sub/c.mp3"));
    EXPECT_FALSE(fileExists(in + "/notes.mp3"));
}

// Audiobooks (.m4b), ringtones (.m4r) and phones' .3gp and .3g2 files are MP4-family
// files as .m4a is: a folder's are found, in any letter case, and converted. A .3gp
// whose audio is not AAC says what it holds; a file of another kind named directly
// says which kinds are taken; a folder of none of them says so.
TEST(Cli, AudiobooksRingtonesAnd3gpFilesConvertAndOtherKindsAreNamed)
{
    TempDir dir;
    const std::string in = dir.file("Hörbücher 'q'/");
    const struct {
        const char* fixture;
        const char* name;
        double seconds;
        double tone;
    } converts[] = {
        {"tone-44100-stereo.m4a", "Kapitel 1.m4b", 2.5, 440},
        {"tone-48000-stereo.m4a", "Ring.M4R", 2.5, 523.25},
        {"h264-aac.mp4", "clip.3gp", 3.0, 770},
        {"audio-first-mpeg4.mp4", "CLIP two.3G2", 3.0, 587.33},
    };
    auto mp3Name = [](const std::string& name) { return name.substr(0, name.size() - 4) + ".mp3"; };
    std::set<std::string> expectedFiles;
    for (const auto& c : converts) {
        copyFixture(c.fixture, in + c.name);
        expectedFiles.insert(c.name);
        expectedFiles.insert(mp3Name(c.name));
    }
    const std::string speech = copyFixture("amr-nb.3gp", in + "speech.3gp");
    for (const char* notTaken : {"clip.3gpp", "film.m4v", "clip.3ga"})
        copyFixture("tone-44100-stereo.m4a", in + notTaken);
    const std::string named = copyFixture("tone-44100-stereo.m4a", dir.file("named.m4v"));
    expectedFiles.insert({"speech.3gp", "clip.3gpp", "film.m4v", "clip.3ga"});

    CliRun run = RunCli({"-j", "2", "-b", "64", in, named});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(count(run.out, "converted: "), 4u) << run.out;
    for (const auto& c : converts) {
        SCOPED_TRACE(c.name);
        const std::string mp3 = in + mp3Name(c.name);
        EXPECT_NE(run.out.find("converted: " + in + c.name + " -> " + mp3 + "\n"), std::string::npos) << run.out;
        ExpectToneMp3(ProbeMp3(mp3), 64, c.seconds, c.tone);
    }
    EXPECT_EQ(count(run.err, "failed: "), 2u) << run.err;
    EXPECT_NE(run.err.find("failed: " + speech + ": speech.3gp cannot be converted: it holds AMR-NB audio, not AAC\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("failed: " + named +
                           ": not an AAC, MP4-family or audiobook file (.aac, .m4a, .m4b, .m4r, .mp4, .3gp, .3g2)\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(filesIn(in), expectedFiles);

    const std::string none = dir.file("none/");
    copyFixture("tone-44100-stereo.m4a", none + "film.m4v");
    CliRun empty = RunCli({none});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.err, "brisktune-cli: nothing to convert: no AAC, MP4-family or audiobook file (.aac, .m4a, .m4b, "
                         ".m4r, .mp4, .3gp, .3g2)\n");
}

// Split by chapter, a book becomes a folder of MP3s named after it, one per chapter
// (or per part of a long one), with names for FAT when asked; a file without
// chapters is one MP3 as ever; --existing treats the book's folder as its MP3.
TEST(Cli, SplitChaptersGivesEachBookAFolderOfChapterMp3s)
{
    TempDir dir;
    const std::string in = dir.file("Hörbücher 'q'/");
    const std::string book = copyFixture("book-chapters.m4b", in + "Tiny Book.m4b");
    const std::string plain = copyFixture("book-no-chapters.m4b", in + "No Chapters.m4b");
    const std::string out = dir.file("out/");
    fs::create_directories(out);
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string folder;  // the book's, as printed; "" when skipped
        std::set<std::string> files;
    } cases[] = {
        {"by chapter",
         {"--split-chapters"},
         "Tiny Book/",
         {"01 - Opening.mp3", "02 - Part 2_3: The Middle.mp3", "03 - Ending.mp3"}},
        {"parts of at most 1.2 s, FAT names, beside the first",
         {"--max-chapter-minutes", "0.02", "--fat-names", "--existing", "number"},
         "Tiny Book (2)/",
         {"01 - Opening (1_2).mp3", "02 - Opening (2_2).mp3", "03 - Part 2_3_ The Middle (1_2).mp3",
          "04 - Part 2_3_ The Middle (2_2).mp3", "05 - Ending (1_2).mp3", "06 - Ending (2_2).mp3"}},
        {"skipped for its folder", {"--split-chapters", "--existing=skip"}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.folder.empty())
            fs::remove(out + "No Chapters.mp3");  // so the plain book is converted each time
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"-j", "2", "-o", out, book, plain});
        const CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (c.folder.empty()) {
            EXPECT_NE(run.out.find("skipped: " + book + " -> " + out + "Tiny Book/ is already there\n"),
                      std::string::npos)
                << run.out;
            continue;
        }
        EXPECT_NE(run.out.find("converted: " + book + " -> " + out + c.folder + " (" + std::to_string(c.files.size()) +
                               " MP3s)\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("converted: " + plain + " -> " + out + "No Chapters.mp3\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(filesIn(out + c.folder), c.files);
        for (const std::string& name : c.files)
            EXPECT_TRUE(LooksLikeMp3(out + c.folder + name)) << name;
    }
    EXPECT_FALSE(fileExists(out + "Tiny Book.mp3"));
    EXPECT_FALSE(fileExists(out + "Tiny Book (2).mp3"));
}

// With --fat-names the names FAT refuses are made safe wherever the run makes a name:
// a book's folder and its chapters, and a plain MP3.
TEST(Cli, FatNamesAreSafeForFatInEveryNameTheRunMakes)
{
    TempDir dir;
    const std::string book = copyFixture("book-chapters.m4b", dir.file("in/Tiny: Book?. .m4b"));
    const std::string plain = copyFixture("tone-44100-stereo.m4a", dir.file("in/a<b>|c.m4a"));
    const std::string out = dir.file("out/");
    fs::create_directories(out);
    const CliRun run = RunCli({"--fat-names", "--split-chapters", "-o", out, book, plain});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(filesIn(out),
              (std::set<std::string>{"Tiny_ Book_/01 - Opening.mp3", "Tiny_ Book_/02 - Part 2_3_ The Middle.mp3",
                                     "Tiny_ Book_/03 - Ending.mp3", "a_b__c.mp3"}));
    EXPECT_NE(run.out.find("converted: " + plain + " -> " + out + "a_b__c.mp3\n"), std::string::npos) << run.out;
}

// A book's folder that is also a folder of the run's sources: a chapter whose name
// another source's MP3 takes is numbered, whichever finishes first, so the run never
// writes two MP3s over each other.
TEST(Cli, ABookFolderThatHoldsSourcesKeepsEveryMp3OfTheRun)
{
    TempDir dir;
    const std::string library = dir.file("Bücher 'q'/");
    const std::string book = copyFixture("book-chapters.m4b", library + "Tiny Book.m4b");
    const std::string song = copyFixture("tone-44100-stereo.m4a", library + "Tiny Book/01 - Opening.m4a");
    const std::string folder = library + "Tiny Book/";
    for (const char* workers : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + workers);
        for (const char* name :
             {"01 - Opening.mp3", "01 - Opening (2).mp3", "02 - Part 2_3: The Middle.mp3", "03 - Ending.mp3"})
            fs::remove(folder + name);
        const CliRun run = RunCli({"-r", "--split-chapters", "-j", workers, library});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("converted: " + book + " -> " + folder + " (3 MP3s)\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("converted: " + song + " -> " + folder + "01 - Opening.mp3\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(filesIn(folder),
                  (std::set<std::string>{"01 - Opening.m4a", "01 - Opening.mp3", "01 - Opening (2).mp3",
                                         "02 - Part 2_3: The Middle.mp3", "03 - Ending.mp3"}));
        // The song's MP3 has no chapter's tags; the book's first chapter does.
        EXPECT_EQ(ProbeMp3Tags(folder + "01 - Opening.mp3").texts.count("TRCK"), 0u);
        EXPECT_EQ(ProbeMp3Tags(folder + "01 - Opening (2).mp3").texts.at("TRCK"), "1/3");
    }
}

// With --album-gain the files of a folder PATH (and of each subfolder, with -r) are an
// album: all their MP3s get one album gain, a split book's chapters too; a file named
// directly gets none, with a note saying why. The MP3s still decode (libmpg123).
TEST(Cli, AlbumGainGivesTheFilesOfEachFolderTheirAlbumsReplayGain)
{
    TempDir dir;
    const std::string album = dir.file("Alben 'q'/");
    copyFixture("tags-full.m4a", album + "1 Erste.m4a");
    copyFixture("chirp-48000-stereo.m4a", album + "2 Zweite.m4a");
    copyFixture("book-chapters.m4b", album + "Bonus/Book.m4b");
    copyFixture("tone-44100-stereo.m4a", album + "Bonus/Tone.m4a");
    const std::string alone = copyFixture("tone-48000-stereo.m4a", dir.file("alone.m4a"));

    const CliRun run = RunCli({"--album-gain", "-r", "--split-chapters", "-j", "2", album, alone});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err,
              "note: " + alone +
                  ": named directly, it belongs to no album and gets no album gain; name its folder instead\n");
    auto albumGain = [](const std::string& mp3) {
        const Mp3TagProbe tags = ProbeMp3Tags(mp3);
        auto found = tags.texts.find("TXXX:REPLAYGAIN_ALBUM_GAIN");
        return found == tags.texts.end() ? std::string("none") : found->second;
    };
    const std::string top = albumGain(album + "1 Erste.mp3");
    const std::string bonus = albumGain(album + "Bonus/Tone.mp3");
    EXPECT_TRUE(std::regex_match(top, std::regex("[+-][0-9]{2}\\.[0-9]{2} dB"))) << top;
    EXPECT_NE(top, "+00.00 dB");
    EXPECT_EQ(albumGain(album + "2 Zweite.mp3"), top);
    EXPECT_NE(bonus, top);
    for (const char* chapter : {"01 - Opening.mp3", "02 - Part 2_3: The Middle.mp3", "03 - Ending.mp3"})
        EXPECT_EQ(albumGain(album + "Bonus/Book/" + chapter), bonus) << chapter;
    EXPECT_EQ(albumGain(dir.file("alone.mp3")), "none");
    EXPECT_NE(run.out.find("album gain: " + album + ": " + top + " over 2 files\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("album gain: " + album + "Bonus/: " + bonus + " over 2 files\n"), std::string::npos)
        << run.out;

    for (const std::string& mp3 : {album + "1 Erste.mp3", album + "Bonus/Book/03 - Ending.mp3"}) {
        const Mp3Probe decoded = ProbeMp3(mp3);
        EXPECT_TRUE(decoded.opened) << mp3;
        EXPECT_GT(decoded.seconds, 1.0) << mp3;
    }

    // A file added later, converted with --existing skip: the album is what this run
    // converted, and its line says the skipped files keep their own values.
    copyFixture("tone-48000-stereo.m4a", album + "3 Dritte.m4a");
    const CliRun again = RunCli({"--album-gain", "--existing", "skip", album});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const std::string third = albumGain(album + "3 Dritte.mp3");
    EXPECT_NE(
        again.out.find("album gain: " + album + ": " + third + " over 1 file; 2 skipped files keep their own values\n"),
        std::string::npos)
        << again.out;
    EXPECT_EQ(albumGain(album + "1 Erste.mp3"), top);
}

TEST(Cli, SeveralFilesAtOnceAndFailuresWithReasons)
{
    TempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"tone-44100-stereo.m4a", "tone-48000-stereo.m4a", "tone-22050-mono.aac",
                             "tone-48000-5.1.m4a", "random-bytes.m4a", "cut-off.m4a"})
        inputs.push_back(copyFixture(name, dir.file(std::string("x ") + name)));
    std::vector<std::string> arguments{"-j", "2", "-q"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    std::string tmp = dir.file("tmp");
    fs::create_directories(tmp);
    CliRunOptions options;
    options.tmpdir = tmp;
    CliRun run = RunCli(arguments, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(count(run.err, "failed: "), 2u) << run.err;
    EXPECT_NE(run.err.find("failed: " + dir.file("x random-bytes.m4a") +
                           ": x random-bytes.m4a cannot be converted: it is not a media file"),
              std::string::npos)
        << run.err;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(LooksLikeMp3(inputs[i].substr(0, inputs[i].size() - 4) + ".mp3"));
    EXPECT_FALSE(fileExists(dir.file("x random-bytes.mp3")));
    EXPECT_FALSE(fileExists(dir.file("x cut-off.mp3")));
    EXPECT_TRUE(filesIn(tmp).empty()) << "the workers' temporary folders are removed";
    EXPECT_TRUE(fs::is_empty(tmp));
}

// Files as they come in real life: video files, several tracks, 96 kHz, 7.1, and
// files that hold no AAC at all, which fail saying what they are.
TEST(Cli, RealWorldInputsConvertOrSayWhatTheyAre)
{
    TempDir dir;
    const auto& cases = kRealWorldInputs;
    std::vector<std::string> arguments{"-j", "2", "-b", "64"};
    for (const auto& c : cases)
        arguments.push_back(copyFixture(c.fixture, dir.file(std::string("In é/\"") + c.fixture)));
    std::string tmp = dir.file("tmp");
    fs::create_directories(tmp);
    CliRunOptions options;
    options.tmpdir = tmp;
    CliRun run = RunCli(arguments, options);
    EXPECT_EQ(run.exitCode, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string source = dir.file(std::string("In é/\"") + c.fixture);
        const std::string mp3 = source.substr(0, source.size() - 4) + ".mp3";
        if (c.says) {
            EXPECT_NE(run.err.find("failed: " + source + ": \"" + c.fixture + c.says + "\n"), std::string::npos)
                << run.err;
            EXPECT_FALSE(fileExists(mp3));
            continue;
        }
        EXPECT_NE(run.out.find("converted: " + source + " -> " + mp3), std::string::npos) << run.out;
        ExpectToneMp3(ProbeMp3(mp3), 64, c.seconds, c.tone);
    }
    EXPECT_TRUE(fs::is_empty(tmp)) << "no temporary WAV, copy or folder is left";
}

// A program folder that lacks the decoder or a usable encoder module: every file
// fails naming the folder and what is wrong with it.
TEST(Cli, WithoutTheDecoderOrTheEncoderEveryFileFailsNamingTheFolder)
{
    struct Case {
        const char* what;
        const char* absent;  // a part left out of the program folder
        bool brokenEncoder;  // lame_enc.so is random bytes
        const char* reason;  // after the program folder
    };
    const Case cases[] = {
        {"no decoder", "faad", false, "The decoder (faad) is missing from "},
        {"no encoder module", "lame_enc.so", false, "lame_enc.so is missing from "},
        {"an encoder module that cannot be loaded", nullptr, true, "lame_enc.so in "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        std::string program = dir.file("program folder/");
        fs::create_directories(program);
        for (const char* name : {"brisktune-cli", "tonekit.so", "lame_enc.so", "faad"})
            if (!k.absent || std::string(name) != k.absent)
                fs::copy_file(std::string(BRISKTUNE_BIN_DIR) + "/" + name, program + name);
        if (k.brokenEncoder)
            testsupport::writeFile(program + "lame_enc.so", std::vector<uint8_t>(64, 0x5A));
        std::string source = copyFixture("tone-44100-stereo.m4a", dir.file("t.m4a"));
        CliRunOptions options;
        options.program = program + "brisktune-cli";
        CliRun run = RunCli({source}, options);
        EXPECT_EQ(run.exitCode, 1);
        const std::string expected = "failed: " + source + ": " + k.reason + program;
        EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
        if (k.brokenEncoder) {
            EXPECT_NE(run.err.find("cannot be loaded"), std::string::npos) << run.err;
        }
        EXPECT_FALSE(fileExists(dir.file("t.mp3")));
    }
}

TEST(Cli, AnInterruptRemovesUnfinishedMp3sAndTheTemporaryFolders)
{
    struct Case {
        int signal;  // sent once the first file is done
        bool hangupIgnored;
        int exitCode;
    } cases[] = {
        {SIGINT, false, 130},
        {SIGTERM, false, 143},
        {SIGHUP, false, 129},  // the terminal closed
        {SIGHUP, true, 0},     // under nohup the run goes on to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal) + std::string(c.hangupIgnored ? ", ignored at start" : ""));
        TempDir dir;
        std::vector<std::string> arguments{"-j", "2"};
        fs::create_directories(dir.file("in"));
        for (int i = 0; i < 8; ++i) {
            std::string source = dir.file("in/long " + std::to_string(i) + ".m4a");
            fs::copy_file(std::string(BRISKTUNE_SOURCE_DIR) + "/samples/sample.m4a", source);
            arguments.push_back(source);
        }
        std::string tmp = dir.file("tmp");
        fs::create_directories(tmp);
        CliRunOptions options;
        options.tmpdir = tmp;
        options.stopSignal = c.signal;
        options.hangupIgnored = c.hangupIgnored;
        CliRun run = RunCli(arguments, options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        std::set<std::string> reported;
        std::regex line("converted: .* -> (.*)");
        for (std::sregex_iterator it(run.out.begin(), run.out.end(), line), end; it != end; ++it)
            reported.insert((*it)[1]);
        EXPECT_GE(reported.size(), c.exitCode == 0 ? 8u : 1u);
        for (int i = 0; i < 8; ++i) {
            std::string output = dir.file("in/long " + std::to_string(i) + ".mp3");
            EXPECT_EQ(fileExists(output), reported.count(output) == 1) << output;
        }
        for (const auto& entry : fs::directory_iterator(dir.file("in")))
            EXPECT_NE(entry.path().extension(), ".part") << entry.path() << ": a stopped worker's part file is removed";
        EXPECT_TRUE(fs::is_empty(tmp)) << "no temporary folder is left";
    }
}

TEST(Cli, WorkersEndWhenCloseRangeIsMissing)
{
    // The first worker's file fails at once while the second converts a long one, so
    // the first is ended while the second runs: a second worker still holding the
    // parent's end of the first one's pipe would keep the run waiting for ever.
    TempDir dir;
    std::string bad = copyFixture("random-bytes.m4a", dir.file("bad.m4a"));
    std::string good = dir.file("long.m4a");
    fs::copy_file(std::string(BRISKTUNE_SOURCE_DIR) + "/samples/sample.m4a", good);
    CliRunOptions options;
    options.closeRangeFails = true;
    CliRun run = RunCli({"-j", "2", bad, good}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(count(run.err, "failed: " + bad), 1u) << run.err;
    EXPECT_TRUE(LooksLikeMp3(dir.file("long.mp3"))) << run.out;
}

TEST(Cli, WorkersThatCannotStartLeaveTheFilesToThoseThatDid)
{
    // Each worker takes four descriptors while it starts and keeps two: ten leave
    // room for two workers, four for none.
    struct Case {
        int openFileLimit;
        int exitCode;
        int mp3s;
        const char* message;
    } cases[] = {
        {10, 0, 3, "converting 2 files at a time instead of 3: Cannot make a pipe: Too many open files"},
        {4, 1, 0, "Cannot make a pipe: Too many open files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("open-file limit " + std::to_string(c.openFileLimit));
        TempDir dir;
        std::vector<std::string> arguments{"-j", "3"};
        for (const char* name : {"a", "b", "c"})
            arguments.push_back(copyFixture("tone-44100-stereo.m4a", dir.file(std::string(name) + ".m4a")));
        CliRunOptions options;
        options.openFileLimit = c.openFileLimit;
        CliRun run = RunCli(arguments, options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        int found = 0;
        for (const char* name : {"a", "b", "c"})
            found += LooksLikeMp3(dir.file(std::string(name) + ".mp3"));
        EXPECT_EQ(found, c.mp3s);
    }
}

TEST(Cli, OneFileUnderTwoSpellingsIsConvertedOnceAndOneMp3IsNotShared)
{
    struct Case {
        std::vector<std::string> arguments;  // run in a folder holding song.m4a and song.mp4, the same
                                             // in sub/, and link -> sub
        std::vector<std::string> lines;      // the whole standard output, in any order
    } cases[] = {
        {{"-j", "2", "./song.m4a", "song.mp4"},
         {"converted: ./song.m4a -> ./song.mp3", "converted: song.mp4 -> song (2).mp3"}},
        {{".", "song.m4a"}, {"converted: ./song.m4a -> ./song.mp3", "converted: ./song.mp4 -> ./song (2).mp3"}},
        {{"-j", "2", "sub/song.m4a", "link/song.m4a", "link/song.mp4"},
         {"converted: sub/song.m4a -> sub/song.mp3", "converted: link/song.mp4 -> link/song (2).mp3"}},
    };
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& argument : c.arguments)
            command += " " + argument;
        SCOPED_TRACE(command);
        TempDir dir;
        for (const char* folder : {"", "sub/"}) {
            copyFixture("tone-44100-stereo.m4a", dir.file(folder + std::string("song.m4a")));
            copyFixture("tone-44100-video.mp4", dir.file(folder + std::string("song.mp4")));
        }
        fs::create_directory_symlink("sub", dir.file("link"));
        CliRunOptions options;
        options.folder = dir.path;
        CliRun run = RunCli(c.arguments, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(run.out.substr(start, end - start));
        std::sort(lines.begin(), lines.end());
        std::vector<std::string> expected = c.lines;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(LooksLikeMp3(dir.file(line.substr(line.find(" -> ") + 4)))) << line;
    }
}

// Tags are carried by default; a picture left out is noted on standard error (also
// with -q, as failures are), and the file still counts as converted. --no-tags leaves
// every tag out.
TEST(Cli, TagsAreCarriedWithNotesOnStandardErrorAndNoTagsLeavesThemOut)
{
    TempDir dir;
    std::string full = copyFixture("tags-full.m4a", dir.file("in/Fülle.m4a"));
    std::string pictures = copyFixture("tags-pictures.m4a", dir.file("in/Bilder \"3\".m4a"));
    auto id3v23 = [](const std::string& path) { return testsupport::readText(path).rfind("ID3\x03", 0) == 0; };
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "");
        std::vector<std::string> arguments{"-j", "2", full, pictures};
        if (quiet)
            arguments.insert(arguments.begin(), "-q");
        CliRun run = RunCli(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(count(run.out, "converted: "), quiet ? 0u : 2u) << run.out;
        EXPECT_EQ(run.err, "note: " + pictures + ": picture 2 of Bilder \"3\".m4a is neither JPEG nor PNG, so it " +
                               "was left out of its MP3; store it in the source as JPEG or PNG to carry it\n");
        EXPECT_TRUE(id3v23(dir.file("in/Fülle.mp3")));
        EXPECT_TRUE(id3v23(dir.file("in/Bilder \"3\".mp3")));
        EXPECT_NE(testsupport::readText(dir.file("in/Fülle.mp3")).find("3/12"), std::string::npos);
    }

    CliRun bare = RunCli({"--no-tags", full, pictures});
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_EQ(bare.err, "");
    for (const char* mp3 : {"in/Fülle.mp3", "in/Bilder \"3\".mp3"}) {
        EXPECT_TRUE(LooksLikeMp3(dir.file(mp3))) << mp3;
        EXPECT_FALSE(id3v23(dir.file(mp3))) << mp3;
        EXPECT_EQ(testsupport::readText(dir.file(mp3)).find("ID3"), std::string::npos) << mp3;
    }
}

// A stand-in decoder that writes more than 4 GiB of audio (a sparse file: a WAV header
// with the wrapped 32-bit size faad writes, then zeros) and ends as faad ends a whole
// decode. Its rate, 768 kHz, keeps the encoded length at 23 minutes; the bytes that
// pass through the encoder's reading and resampling are what count.
TEST(Cli, MoreThanFourGibibytesOfDecodedAudioConvertInBoundedMemory)
{
    TempDir dir;
    std::string program = dir.file("program folder/");
    fs::create_directories(program);
    for (const char* name : {"brisktune-cli", "tonekit.so", "lame_enc.so"})
        fs::copy_file(std::string(BRISKTUNE_BIN_DIR) + "/" + name, program + name);
    const uint64_t dataBytes = (uint64_t(1) << 32) + (uint64_t(1) << 20);
    testsupport::WavContents contents;
    contents.sampleRate = 768000;
    contents.dataDeclaredSize = static_cast<uint32_t>(dataBytes);  // wrapped, as faad leaves it
    testsupport::writeWav(dir.file("header.wav"), contents);
    std::string script = "#!/bin/sh\n"
                         "# faad -d -o <output> -- <source>\n"
                         "cat '" +
                         dir.file("header.wav") +
                         "' > \"$3\" || exit 1\n"
                         "truncate -s " +
                         std::to_string(44 + dataBytes) +
                         " \"$3\" || exit 1\n"
                         "echo \"Decoding $5 took:  0.00 sec.  0.00x real-time.\"\n";
    testsupport::writeFile(program + "faad", std::vector<uint8_t>(script.begin(), script.end()));
    fs::permissions(program + "faad", fs::perms::owner_all);
    // A raw stream: what faad writes of it is its audio, all of it (an MP4 would be
    // held to the length its container states).
    std::string source = copyFixture("tone-22050-mono.aac", dir.file("lông.aac"));
    std::string tmp = dir.file("tmp");
    fs::create_directories(tmp);
    CliRunOptions options;
    options.program = program + "brisktune-cli";
    options.tmpdir = tmp;
    options.runLimitSeconds = 600;  // a minute on a busy machine
    CliRun run = RunCli({"-b", "32", source}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct rusage usage = {};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB: the largest process of the run (the worker)";
    // 32 kbit/s for dataBytes / (768,000 x 4) seconds.
    const double seconds = static_cast<double>(dataBytes) / (768000.0 * 4);
    const double expectedBytes = seconds * 32000 / 8;
    const double size = static_cast<double>(fs::file_size(dir.file("lông.mp3")));
    EXPECT_NEAR(size / expectedBytes, 1.0, 0.01) << size;
    EXPECT_TRUE(LooksLikeMp3(dir.file("lông.mp3")));
    EXPECT_TRUE(fs::is_empty(tmp)) << "the decoded audio is removed";
    EXPECT_EQ(filesIn(dir.path), (std::set<std::string>{"header.wav", "lông.aac", "lông.mp3",
                                                        "program folder/brisktune-cli", "program folder/faad",
                                                        "program folder/lame_enc.so", "program folder/tonekit.so"}));
}

// A stream the decoder gives up on part-way fails while its encoding has already
// begun: nothing of it is left, and an older MP3 of that name stays as it was.
TEST(Cli, ADamagedFileLeavesNoPartFileAndTheOlderMp3)
{
    TempDir dir;
    std::string damaged = copyFixture("damaged-middle.m4a", dir.file("dämaged.m4a"));
    std::string cut = copyFixture("cut-short.aac", dir.file("cut short.aac"));
    testsupport::writeFile(dir.file("dämaged.mp3"), {'o', 'l', 'd'});
    CliRun run = RunCli({"-j", "2", damaged, cut});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("failed: " + damaged + ": dämaged.m4a is damaged"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("failed: " + cut + ": cut short.aac is damaged"), std::string::npos) << run.err;
    EXPECT_EQ(filesIn(dir.path), (std::set<std::string>{"dämaged.m4a", "cut short.aac", "dämaged.mp3"}));
    EXPECT_EQ(testsupport::readText(dir.file("dämaged.mp3")), "old");
}
