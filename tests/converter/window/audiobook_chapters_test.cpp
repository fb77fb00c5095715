// Audiobooks through the window: a book's chapters reach its MP3 as chapter frames,
// Options > Split Audiobooks By Chapter makes a folder of chapter MP3s instead, and
// that choice is kept in options.conf beside the settings record (window_options.h).
// The book is book-chapters.m4b: 5 s with three titled chapters, at 0, 1.5 and 3.2 s,
// the second's title holding a '/' that its file name cannot.
#include "window_session.h"

#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "convert_entry_mp3_probe.h"
#include "converter/settings.h"
#include "converter/window_options.h"
#include "ui/modal_answer.h"

namespace windowtest {
namespace {

namespace fs = std::filesystem;

struct Chapter {
    double seconds;  // its length
    const char* title;
    const char* fileName;  // of its MP3 in a split book's folder
};
const Chapter kChapters[] = {
    {1.5, "Opening", "01 - Opening.mp3"},
    {1.7, "Part 2/3: The Middle", "02 - Part 2_3: The Middle.mp3"},
    {1.8, "Ending", "03 - Ending.mp3"},
};
constexpr double kBookSeconds = 5.0;

// A session with the book alone in a folder whose name holds blanks, quotes and
// non-ASCII letters, and an output folder of the same kind.
struct BookSession {
    Session s;
    std::string in, out;
    BookSession()
    {
        in = s.home + "H\xC3\xB6rb\xC3\xBC"
                      "cher 'q' \"x\"/";
        out = s.home + "MP3 \xC3\xB8 'out'/";
        makeFolder(out);
        copyFixture("book-chapters.m4b", in, "book-chapters.m4b");
    }
    std::string optionsFile() const { return s.home + ".config/brisktune/options.conf"; }
    void useOutputFolder()
    {
        std::memset(app().settings.outputFolder, 0, kPathBytes);
        std::strcpy(app().settings.outputFolder, out.c_str());
        ApplySettings();
    }
    // Add Folder on `in`, without its subfolders.
    void addBookFolder()
    {
        modalanswer::whenFileDialogOpens([this](QFileDialog* d) {
            answerNextBox(QMessageBox::No);
            modalanswer::openFolderAndAccept(d, QString::fromStdString(in));
        });
        click(kIdAddFolder);
        ASSERT_EQ(paths(), std::vector<std::string>{in + "book-chapters.m4b"});
    }
};

bool splitItemChecked()
{
    return platform::isMenuItemChecked(app().mainWindow, kMenuSplitChapters);
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(BrisktuneAudiobooks, ABookAddedByFolderKeepsItsChaptersAsChapterFrames)
{
    BookSession b;
    ASSERT_TRUE(b.s.start());
    EXPECT_FALSE(splitItemChecked()) << "splitting is off until it is chosen";
    b.useOutputFolder();
    b.addBookFolder();
    click(kIdConvert);
    EXPECT_EQ(cell(0, kColumnConverted), "Complete");
    EXPECT_EQ(namesIn(b.out), std::set<std::string>{"book-chapters.mp3"});

    const std::string mp3 = b.out + "book-chapters.mp3";
    EXPECT_NEAR(ProbeMp3(mp3).seconds, kBookSeconds, 0.1);
    TagLib::MPEG::File file(mp3.c_str(), false);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
    ASSERT_NE(tag, nullptr);
    const TagLib::ID3v2::FrameList chapters = tag->frameList("CHAP");
    ASSERT_EQ(chapters.size(), 3u);
    double start = 0;
    for (unsigned k = 0; k < 3; ++k) {
        SCOPED_TRACE(kChapters[k].title);
        auto* chapter = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(chapters[k]);
        ASSERT_NE(chapter, nullptr);
        EXPECT_NEAR(chapter->startTime() / 1000.0, start, 0.03);
        start += kChapters[k].seconds;
        const TagLib::ID3v2::FrameList titles = chapter->embeddedFrameList("TIT2");
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles.front()->toString().to8Bit(true), kChapters[k].title);
    }
    b.s.closeAndEnd();
}

// The book's folder is also a folder of the batch's sources (beside their own files):
// the book's first chapter and the song named like it never take one name; the song,
// converted after the book, is numbered.
TEST(BrisktuneAudiobooks, ABookFolderThatHoldsSourcesKeepsEveryMp3OfTheBatch)
{
    BookSession b;
    copyFixture("tone-44100-stereo.m4a", b.in + "book-chapters/", "01 - Opening.m4a");
    ASSERT_TRUE(b.s.start());
    choose(kMenuSplitChapters);
    click(kIdSameFolder);
    modalanswer::whenFileDialogOpens([&](QFileDialog* d) {
        answerNextBox(QMessageBox::Yes);  // with its subfolders
        modalanswer::openFolderAndAccept(d, QString::fromStdString(b.in));
    });
    click(kIdAddFolder);
    ASSERT_EQ(paths(), (std::vector<std::string>{b.in + "book-chapters.m4b", b.in + "book-chapters/01 - Opening.m4a"}));
    click(kIdConvert);
    EXPECT_EQ(cell(0, kColumnConverted), "Complete");
    EXPECT_EQ(cell(1, kColumnConverted), "Complete");
    const std::string book = b.in + "book-chapters/";
    EXPECT_EQ(namesIn(book), (std::set<std::string>{"01 - Opening.m4a", "01 - Opening.mp3", "01 - Opening (2).mp3",
                                                    "02 - Part 2_3: The Middle.mp3", "03 - Ending.mp3"}));
    EXPECT_NEAR(ProbeMp3(book + "01 - Opening.mp3").seconds, kChapters[0].seconds, 0.1) << "the chapter";
    EXPECT_NEAR(ProbeMp3(book + "01 - Opening (2).mp3").seconds, 2.5, 0.1) << "the song";
    b.s.closeAndEnd();
}

TEST(BrisktuneAudiobooks, SplitByChapterMakesAFolderOfChapterMp3sAndIsRememberedBesideTheSettings)
{
    BookSession b;
    ASSERT_TRUE(b.s.start());
    choose(kMenuSplitChapters);
    EXPECT_TRUE(splitItemChecked());
    // Saved as it is chosen, not only when the window closes.
    EXPECT_EQ(testsupport::readText(b.optionsFile()), "split-audiobooks-by-chapter=1\n");
    b.s.closeAndEnd();
    EXPECT_EQ(testsupport::readFile(b.s.settingsFile()).size(), kSettingsFileBytes);

    ASSERT_TRUE(b.s.start());
    EXPECT_TRUE(app().options.splitByChapter);
    EXPECT_TRUE(splitItemChecked());
    b.useOutputFolder();
    b.addBookFolder();
    bool greyedWhileRunning = false;
    EveryPump watch([&] {
        if (app().jobRunning && !platform::isMenuItemEnabled(app().mainWindow, kMenuSplitChapters))
            greyedWhileRunning = true;
    });
    click(kIdConvert);
    EXPECT_TRUE(greyedWhileRunning) << "the choice cannot change under a running batch";
    EXPECT_TRUE(platform::isMenuItemEnabled(app().mainWindow, kMenuSplitChapters));
    EXPECT_EQ(cell(0, kColumnConverted), "Complete");
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");

    EXPECT_EQ(namesIn(b.out), std::set<std::string>{"book-chapters"}) << "no book-chapters.mp3 beside the folder";
    const std::string book = b.out + "book-chapters/";
    std::set<std::string> expected;
    for (const Chapter& c : kChapters)
        expected.insert(c.fileName);
    EXPECT_EQ(namesIn(book), expected);
    for (const Chapter& c : kChapters) {
        SCOPED_TRACE(c.fileName);
        const Mp3Probe probe = ProbeMp3(book + c.fileName);
        ASSERT_TRUE(probe.opened);
        EXPECT_NEAR(probe.seconds, c.seconds, 0.1);
    }

    // Unchecked again, and so it stays at the next start; the record keeps its size.
    choose(kMenuSplitChapters);
    EXPECT_FALSE(splitItemChecked());
    EXPECT_EQ(testsupport::readText(b.optionsFile()), "split-audiobooks-by-chapter=0\n");
    b.s.closeAndEnd();
    EXPECT_EQ(testsupport::readFile(b.s.settingsFile()).size(), kSettingsFileBytes);
    ASSERT_TRUE(b.s.start());
    EXPECT_FALSE(splitItemChecked());
    b.s.closeAndEnd();
}

TEST(BrisktuneWindowOptions, TheFileGivesTheOptionOnlyWhenItSaysSo)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> make;
        bool split;
    };
    auto writing = [](std::string text) {
        return [text](const std::string& file) { testsupport::writeFile(file, {text.begin(), text.end()}); };
    };
    const std::string key = "split-audiobooks-by-chapter";
    const std::vector<Case> cases = {
        {"no file", [](const std::string&) {}, false},
        {"an empty file", writing(""), false},
        {"=1", writing(key + "=1\n"), true},
        {"=0", writing(key + "=0\n"), false},
        {"=1 without a line end", writing(key + "=1"), true},
        {"=1 among comments, other names and blanks, CRLF lines",
         writing("# brisktune\r\nvolume=11\r\n\r\n  " + key + " = 1 \r\n"), true},
        {"a later line wins", writing(key + "=1\n" + key + "=0\n"), false},
        {"neither 0 nor 1", writing(key + "=yes\n" + key + "=10\n" + key + "=\n"), false},
        {"the name without a value", writing(key + "\n"), false},
        {"a near name", writing("split-audiobooks-by-chapters=1\n"), false},
        {"binary garbage", writing(std::string("\x00\xFF=\x01\n\x7F=1", 8)), false},
        {"a file far too long to be one", writing(std::string(70000, '#') + "\n" + key + "=1\n"), false},
        {"a folder in its place", [](const std::string& file) { makeFolder(file); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        makeFolder(s.home + ".config/brisktune");
        const std::string file = windowOptionsFilePath();
        ASSERT_EQ(file, s.home + ".config/brisktune/options.conf");
        c.make(file);
        EXPECT_EQ(loadWindowOptionsFile().splitByChapter, c.split);
    }
}

TEST(BrisktuneWindowOptions, SavingReplacesTheFileWholeAndAFailureIsReported)
{
    Session s;
    const std::string file = s.home + ".config/brisktune/options.conf";
    // The folder is made when it is missing; a stale new file is replaced, and a link
    // planted under its name is not written through.
    const std::string elsewhere = s.home + "elsewhere";
    testsupport::writeFile(elsewhere, {7, 7, 7});
    makeFolder(s.home + ".config/brisktune");
    fs::create_symlink(elsewhere, file + ".new");
    for (bool split : {true, false}) {
        WindowOptions options;
        options.splitByChapter = split;
        ASSERT_TRUE(saveWindowOptionsFile(options));
        EXPECT_EQ(testsupport::readText(file),
                  std::string("split-audiobooks-by-chapter=") + (split ? "1" : "0") + "\n");
        EXPECT_EQ(loadWindowOptionsFile().splitByChapter, split);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(file + ".new")));
    EXPECT_EQ(testsupport::readFile(elsewhere), (std::vector<uint8_t>{7, 7, 7}));

    // The settings folder replaced by a file: the item still changes, the window goes
    // on, and standard error says what could not be saved.
    ASSERT_TRUE(s.start());
    fs::remove_all(s.home + ".config/brisktune");
    testsupport::writeFile(s.home + ".config/brisktune", {1, 2, 3});
    testing::internal::CaptureStderr();
    choose(kMenuSplitChapters);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(splitItemChecked());
    EXPECT_TRUE(app().options.splitByChapter);
    EXPECT_NE(errors.find("brisktune: cannot save the options to " + file), std::string::npos) << errors;
    EXPECT_FALSE(saveWindowOptionsFile(app().options));
    s.closeAndEnd();
    EXPECT_EQ(testsupport::readFile(s.home + ".config/brisktune").size(), 3u);
}

}  // namespace
}  // namespace windowtest
