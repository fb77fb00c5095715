// The file list: Add Files, Add Folder, drops, duplicates, extensions, Select All,
// Select None and Remove.
#include "window_session.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <QMouseEvent>

#include "conversion/file_paths.h"
#include "converter/conversion_job.h"
#include "converter/file_list.h"
#include "ui/modal_answer.h"

namespace windowtest {
namespace {

// Add Files takes several names typed into one dialog, lists each once with its columns filled,
// and remembers the folder for the next dialog.
TEST(BrisktuneFileList, AddFilesTakesMediaFilesOnceAndRemembersTheirFolder)
{
    Session s;
    // The folder name mixes escaped bytes with single and double quotes, so the typed selection
    // and the folder column are checked with names that need care when quoted.
    const std::string folder = s.home + "Music \xC3\xB6 'a' \"b\"/";
    // Every name has its extension in mixed or upper case, so all four rows show that the
    // extension test ignores letter case.
    const std::string a = copyFixture("tone-44100-stereo.m4a", folder, "Song.M4a");
    const std::string b = copyFixture("tone-22050-mono.aac", folder, "SONG.AAC");
    const std::string book = copyFixture("tone-44100-stereo.m4a", folder, "H\xC3\xB6rbuch.m4b");
    const std::string clip = copyFixture("h264-aac.mp4", folder, "clip.3G2");
    ASSERT_TRUE(s.start());
    QStringList filters;
    modalanswer::whenFileDialogOpens([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Open Media File");
        // absolutePath() has no trailing '/' while s.home ends in one, so the '/' is added before
        // comparing.
        EXPECT_EQ(d->directory().absolutePath().toStdString() + "/", s.home);
        filters = d->nameFilters();
        // The first filter, All Media Files, must be the one preselected when the dialog opens.
        EXPECT_EQ(d->selectedNameFilter(), filters.value(0));
        d->setDirectory(QString::fromStdString(folder));
        // Several files are typed as a quoted, space-separated list, the form the dialog's name
        // field takes for a multiple selection.
        modalanswer::typeAndAccept(d, "\"Song.M4a\" \"SONG.AAC\" \"H\xC3\xB6rbuch.m4b\" \"clip.3G2\"");
    });
    click(kIdAddFiles);
    // The rows of old, and audiobooks, ringtones and 3GP files beside them.
    EXPECT_EQ(filters, (QStringList{"All Media Files (*.aac *.m4a *.mp4 *.m4b *.m4r *.3gp *.3g2)", "AAC Files (*.aac)",
                                    "M4A Files (*.m4a)", "MP4 Files (*.mp4)", "M4B Audiobooks (*.m4b)",
                                    "M4R Ringtones (*.m4r)", "3GP and 3G2 Files (*.3gp *.3g2)"}));
    // The patterns "*" plus each of kAudioExtensions are sorted, so the All Media filter can be
    // compared with them in any order.
    QStringList everyExtension;
    for (const char* extension : kAudioExtensions)
        everyExtension << QString::fromStdString(std::string("*") + extension);
    std::sort(everyExtension.begin(), everyExtension.end());
    // The text after the first '(' loses its closing ')' and is split on spaces: "All Media Files
    // (*.aac *.m4a)" gives {"*.aac", "*.m4a"}.
    QStringList allMedia = filters.value(0).section('(', 1).chopped(1).split(' ');
    std::sort(allMedia.begin(), allMedia.end());
    EXPECT_EQ(allMedia, everyExtension) << "All Media Files offers what the list takes";
    ASSERT_EQ(rows(), 4);
    // The test does not fix the row order of one dialog selection, so the listed paths are
    // compared as a set.
    const std::vector<std::string> listed = paths();
    std::set<std::string> got(listed.begin(), listed.end());
    EXPECT_EQ(got, (std::set<std::string>{a, b, book, clip}));
    // cell() columns: 1 is the name relative to the folder, 2 the progress, 3 the folder with its
    // '/', and 4 the full path. For folder + "Song.M4a", column 1 is "Song.M4a".
    for (int r = 0; r < 4; ++r) {
        const std::string p = cell(r, 4);
        EXPECT_EQ(cell(r, 1), p.substr(folder.size()));
        EXPECT_EQ(cell(r, 2), "0 %");
        EXPECT_EQ(cell(r, 3), folder);
        EXPECT_TRUE(platform::isListRowTicked(control(kIdFileList), r));
    }
    EXPECT_STREQ(app().settings.lastAddFolder, folder.c_str());

    // The next dialog opens where the last file came from; the same file again is
    // refused.
    modalanswer::whenFileDialogOpens([&](QFileDialog* d) {
        EXPECT_EQ(d->directory().absolutePath().toStdString() + "/", folder);
        modalanswer::typeAndAccept(d, "Song.M4a");
    });
    // The menu item is used this time, so both routes into Add Files are exercised.
    choose(kMenuAddFiles);
    // Song.M4a is listed already, so the count stays 4.
    EXPECT_EQ(rows(), 4);
    s.closeAndEnd();
}

TEST(BrisktuneFileList, ExtensionsAndDuplicatesAsDroppedOnTheList)
{
    Session s;
    const std::string root = s.home + "in \xC3\xA5/";
    const std::string nested = root + "b/";
    // The list must keep this drop order. The two song.m4a files are in different folders and
    // Song.m4a differs only in case, so all three count as separate files.
    std::vector<std::string> accepted = {
        copyFixture("tone-44100-stereo.m4a", nested, "song.m4a"),  // /x/b/song.m4a
        copyFixture("tone-44100-stereo.m4a", root, "song.m4a"),    // not part of the first
        copyFixture("tone-44100-stereo.m4a", root, "Song.m4a"),    // case counts
        copyFixture("tone-44100-stereo.m4a", root, "x.mp4"),
        copyFixture("tone-44100-stereo.m4a", root, "song.m4b"),
        copyFixture("tone-44100-stereo.m4a", root, "Ring.M4R"),
        copyFixture("tone-44100-stereo.m4a", root, "clip.3gp"),
        copyFixture("tone-44100-stereo.m4a", root, "CLIP.3G2"),
    };
    // Each is refused: a known extension followed by another, an unlisted extension, a name that
    // is only the extension letters with no dot, and the near misses .m4v and .3gpp.
    std::vector<std::string> refused = {
        copyFixture("tone-44100-stereo.m4a", root, "song.aac.bak"),
        copyFixture("tone-44100-stereo.m4a", root, "song.mp3"),
        copyFixture("tone-44100-stereo.m4a", root, "m4a"),
        copyFixture("tone-44100-stereo.m4a", root, "film.m4v"),
        copyFixture("tone-44100-stereo.m4a", root, "clip.3gpp"),
    };
    ASSERT_TRUE(s.start());
    std::vector<std::string> all = accepted;
    all.insert(all.end(), refused.begin(), refused.end());
    all.push_back(accepted[0]);  // the same file twice in one drop
    all.push_back(nested);       // a folder: fails the extension test
    dropOnList(all);
    // Equality with accepted, in order, shows that the refused names, the repeated file and the
    // folder are skipped without shifting the rows around them.
    EXPECT_EQ(paths(), accepted);
    EXPECT_EQ(app().forwardTarget, control(kIdFileList));

    // A later drop of a path that is already listed still leaves eight rows.
    dropOnList({accepted[1]});
    EXPECT_EQ(rows(), 8) << "a duplicate";

    // A drop anywhere else adds nothing.
    const std::string other = copyFixture("tone-44100-stereo.m4a", root, "other.m4a");
    // Only the list takes drops. The folder box and the status line must add nothing.
    dropOn(widget(kIdFolderBox), {other});
    dropOn(widget(kIdStatus), {other});
    EXPECT_EQ(rows(), 8);
    s.closeAndEnd();
}

TEST(BrisktuneFileList, AddFolderWithAndWithoutSubfoldersAndItsStatusTexts)
{
    Session s;
    const std::string top = s.home + "Top 'q' \xC3\xA7/";
    const std::string inTop = copyFixture("tone-44100-stereo.m4a", top, "one.m4a");
    const std::string notMedia = copyFixture("tone-44100-stereo.m4a", top, "notes.txt");
    const std::string inSub = copyFixture("tone-22050-mono.aac", top + "Sub/", "two.aac");
    // Each pass starts a fresh window and deletes the settings file at its end, so the second pass
    // does not start from what the first saved.
    for (bool subfolders : {false, true}) {
        SCOPED_TRACE(subfolders ? "with subfolders" : "this folder only");
        ASSERT_TRUE(s.start());
        std::vector<std::string> statuses;
        // A status text is recorded only when it differs from the last one recorded, so statuses
        // holds the sequence of changes and not every repaint.
        EveryPump watch([&] {
            std::string now = textOf(kIdStatus);
            if (statuses.empty() || statuses.back() != now)
                statuses.push_back(now);
        });
        std::shared_ptr<BoxSeen> question;
        modalanswer::whenFileDialogOpens([&](QFileDialog* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), "Select A Folder To Add ...");
            // The subfolder question follows the folder dialog.
            question = answerNextBox(subfolders ? QMessageBox::Yes : QMessageBox::No);
            modalanswer::openFolderAndAccept(d, QString::fromStdString(top));
        });
        click(kIdAddFolder);
        // question is set only inside the dialog callback, so a null pointer means the folder
        // dialog never opened.
        ASSERT_TRUE(question && question->shown);
        EXPECT_EQ(question->caption, "Add Folder");
        EXPECT_EQ(question->text, "Do you wish to include Subfolders?\n\nIf unsure, click 'No'");
        EXPECT_EQ(question->icon, QMessageBox::Question);

        std::vector<std::string> expected = {inTop};
        if (subfolders)
            expected.push_back(inSub);
        // This test does not fix the walk order, so both sides are sorted.
        std::vector<std::string> got = paths();
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");
        // The window repaints while the files are added, showing the search text of a
        // file it has found.
        bool searching = false;
        for (const std::string& p : expected)
            searching = searching || std::find(statuses.begin(), statuses.end(), " Status : Searching File ... " + p) !=
                                         statuses.end();
        EXPECT_TRUE(searching);
        // rfind(prefix, 0) == 0 is a starts-with test. Every recorded text must be Idle or a
        // search text for a path under top.
        for (const std::string& st : statuses)
            EXPECT_TRUE(st == " Status : Idle." || st.rfind(" Status : Searching File ... " + top, 0) == 0) << st;
        s.closeAndEnd();
        std::remove(s.settingsFile().c_str());
    }
    (void)notMedia;
}

// Audiobooks (.m4b), ringtones (.m4r) and phones' .3gp and .3g2 files, in any letter
// case, are found by Add Folder and in a folder named on the command line, as a file
// manager orders them; other kinds beside them are not. What a file holds is not asked
// here: the AMR speech of a .3gp fails only when it is converted.
TEST(BrisktuneFileList, FolderSearchesFindAudiobooksRingtonesAnd3gpFiles)
{
    Session s;
    const std::string top = s.home + "H\xC3\xB6rb\xC3\xBC"
                                     "cher 'q'/";
    // paths() must match this order exactly. Numbers compare by value ("Book 2" before "book 10"),
    // and case does not put capitals first: Ring.m4r follows clip.3gp, though 'R' sorts before 'c'
    // in plain byte order.
    const std::vector<std::string> found = {
        copyFixture("tone-44100-stereo.m4a", top, "Book 2.m4b"),
        copyFixture("tone-44100-stereo.m4a", top, "book 10.M4B"),
        copyFixture("h264-aac.mp4", top, "CLIP.3G2"),
        copyFixture("h264-aac.mp4", top, "clip.3gp"),
        copyFixture("tone-48000-stereo.m4a", top, "Ring.m4r"),
        copyFixture("amr-nb.3gp", top, "speech.3GP"),
    };
    // Same content under names the search must skip, so only the extension decides.
    for (const char* other : {"clip.3gpp", "film.m4v", "voice.3ga", "notes.txt"})
        copyFixture("tone-44100-stereo.m4a", top, other);

    for (bool addFolder : {true, false}) {
        SCOPED_TRACE(addFolder ? "Add Folder" : "named on the command line");
        ASSERT_TRUE(s.start());
        // stderr is captured so the message for the film named directly can be checked.
        testing::internal::CaptureStderr();
        if (addFolder) {
            modalanswer::whenFileDialogOpens([&](QFileDialog* d) {
                answerNextBox(QMessageBox::No);
                modalanswer::openFolderAndAccept(d, QString::fromStdString(top));
            });
            click(kIdAddFolder);
        } else {
            // film.m4v is named directly beside its own folder, which must give a message on
            // stderr naming it.
            const std::string film = top + "film.m4v";
            const char* named[] = {top.c_str(), film.c_str()};
            AddStartPaths(named, 2);
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        // Both routes must give the same list in the same order.
        EXPECT_EQ(paths(), found);
        EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");
        if (!addFolder) {
            EXPECT_NE(errors.find(top + "film.m4v: not an AAC, MP4-family or audiobook file"), std::string::npos)
                << errors;
        }
        s.closeAndEnd();
        std::remove(s.settingsFile().c_str());
    }
}

// `brisktune FILE... FOLDER...`: the paths of the command line, as a file manager's
// "Open With" passes them.
TEST(BrisktuneFileList, StartPathsAddFilesAndFoldersWithTheUsualTestsAndNoQuestion)
{
    Session s;
    const std::string music = s.home + "Music \xC3\xB6 'a' \"b\"/";
    const std::string song = copyFixture("tone-44100-stereo.m4a", music, "Song.M4a");
    const std::string other = copyFixture("tone-22050-mono.aac", music, "other.AAC");
    const std::string notMedia = copyFixture("tone-44100-stereo.m4a", music, "song.m4a.txt");
    const std::string album = music + "album/";
    const std::string inAlbum = copyFixture("tone-48000-stereo.m4a", album, "one.mp4");
    const std::string inDisc = copyFixture("tone-44100-stereo.m4a", album + "disc 2/", "two.m4a");
    copyFixture("tone-44100-stereo.m4a", album, "cover.jpg");
    ASSERT_TRUE(s.start());

    // Nothing named: nothing changes.
    AddStartPaths(nullptr, 0);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");

    // A relative path is taken from the current folder, "." and ".." folded; a file
    // named twice, or once more inside a named folder, is listed once; what is not
    // media or does not exist is left out; the folder comes with its subfolders and
    // without the subfolder question.
    const std::filesystem::path before = std::filesystem::current_path();
    // The relative names below resolve from album: "./../other.AAC" becomes music + "other.AAC",
    // and "disc 2/../disc 2/two.m4a" becomes inDisc.
    std::filesystem::current_path(album);
    // album comes last, so inDisc is already listed from its own named path when the folder is
    // walked.
    const std::vector<std::string> named = {song, "./../other.AAC",           notMedia, music + "missing.m4a",
                                            song, "disc 2/../disc 2/two.m4a", album};
    std::vector<const char*> argv;
    for (const std::string& n : named)
        argv.push_back(n.c_str());
    // Any box that opens meanwhile (none should) is recorded and closed.
    std::string boxShown;
    testing::internal::CaptureStderr();
    {
        // The callback records and rejects any modal message box, so an unexpected question cannot
        // block AddStartPaths.
        EveryPump watch([&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxShown = box->text().toStdString();
                box->reject();
            }
        });
        AddStartPaths(argv.data(), argv.size());
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    // The old working folder is restored before any ASSERT can return early, so a failure cannot
    // leave later tests running inside album.
    std::filesystem::current_path(before);

    const std::vector<std::string> got = paths();
    ASSERT_EQ(got.size(), 4u);
    // The first three rows follow the command line. song's second naming, notMedia and the missing
    // file add no row.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), (std::vector<std::string>{song, other, inDisc}));
    EXPECT_EQ(got[3], inAlbum) << "the folder's own file; its subfolder's file is listed already";
    for (int r = 0; r < rows(); ++r)
        EXPECT_TRUE(platform::isListRowTicked(control(kIdFileList), r));
    // Row 1 is other.AAC. Its folder column equals music, so "./.." was folded and not kept in the
    // path.
    EXPECT_EQ(cell(1, 3), music);
    EXPECT_EQ(boxShown, "");
    // The message names the file and the accepted extensions and ends the line.
    EXPECT_NE(errors.find(notMedia + ": not an AAC, MP4-family or audiobook file (.aac, .m4a, .m4b, .m4r, .mp4, .3gp, "
                                     ".3g2); it is not added to the list.\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(music + "missing.m4a: no such file or folder"), std::string::npos) << errors;
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");
    s.closeAndEnd();
}

TEST(BrisktuneFileList, SelectAllSelectNoneAndRemove)
{
    Session s;
    const std::string folder = s.home + "r/";
    std::vector<std::string> files;
    for (const char* name : {"a.m4a", "b.m4a", "c.m4a", "d.m4a", "e.m4a"})
        files.push_back(copyFixture("tone-44100-stereo.m4a", folder, name));
    ASSERT_TRUE(s.start());
    dropOnList(files);
    ASSERT_EQ(rows(), 5);
    WindowHandle list = control(kIdFileList);

    click(kIdSelectNone);
    for (int r = 0; r < 5; ++r)
        EXPECT_FALSE(platform::isListRowTicked(list, r));
    // Nothing ticked: no question, nothing removed.
    auto none = answerNextBox(QMessageBox::Yes, 300);
    click(kIdRemove);
    // A predicate that is never true makes waitUntil run its whole time, giving a box the chance
    // to appear before none->shown is read.
    Session::waitUntil([] { return false; }, 350);
    EXPECT_FALSE(none->shown);
    EXPECT_EQ(rows(), 5);

    choose(kMenuSelectAll);
    for (int r = 0; r < 5; ++r)
        EXPECT_TRUE(platform::isListRowTicked(list, r));
    // Rows 0 and 3 are unticked, so a Yes to Remove leaves exactly files[0] and files[3].
    platform::setListRowTicked(list, 0, false);
    platform::setListRowTicked(list, 3, false);

    // Answering No must leave all five rows.
    auto no = answerNextBox(QMessageBox::No);
    click(kIdRemove);
    ASSERT_TRUE(no->shown);
    EXPECT_EQ(no->caption, "CONFIRMATION");
    EXPECT_EQ(no->text, "Confirm Remove Selected?");
    EXPECT_EQ(no->icon, QMessageBox::Question);
    EXPECT_EQ(rows(), 5);

    auto yes = answerNextBox(QMessageBox::Yes);
    choose(kMenuRemove);
    ASSERT_TRUE(yes->shown);
    EXPECT_EQ(paths(), (std::vector<std::string>{files[0], files[3]}));

    // A removed file may come back.
    dropOnList({files[1]});
    // The file that came back is appended after the rows that stayed.
    EXPECT_EQ(paths(), (std::vector<std::string>{files[0], files[3], files[1]}));

    click(kIdSelectAll);
    auto all = answerNextBox(QMessageBox::Yes);
    click(kIdRemove);
    EXPECT_EQ(rows(), 0);
    s.closeAndEnd();
}

// While a folder's files come in, the window stays alive but the commands that would
// act on a list still growing are greyed, buttons and menu items: Remove, Convert,
// Select All and Select None. Reached anyway, they change nothing. Afterwards they
// come back, and the list holds exactly the folder's files, as a file manager orders
// them.
TEST(BrisktuneFileList, WhileAFolderIsAddedTheListCommandsAreGreyedAndNothingIsRemoved)
{
    Session s;
    const std::string top = s.home + "Album \xC3\xA9 'q'/";
    makeFolder(top + "Disc 2");
    // 450 songs make the walk last long enough for the probe to act while it is under way.
    constexpr int kSongs = 450;
    std::vector<int> order;
    for (int i = 0; i < kSongs; ++i)
        order.push_back((i * 7) % kSongs);  // made out of order
    for (int i : order)
        std::ofstream(top + "song " + std::to_string(i) + ".m4a");
    for (const char* name : {"intro.aac", "Bonus.m4a", "notes.txt", "Disc 2/track 10.m4a", "Disc 2/Track 9.m4a"})
        std::ofstream(top + name);
    // Expected order: Bonus before intro with case ignored, songs by numeric value, then the
    // subfolder's files after the top folder's, Track 9 before track 10.
    std::vector<std::string> expected = {top + "Bonus.m4a", top + "intro.aac"};
    for (int i = 0; i < kSongs; ++i)
        expected.push_back(top + "song " + std::to_string(i) + ".m4a");
    expected.push_back(top + "Disc 2/Track 9.m4a");
    expected.push_back(top + "Disc 2/track 10.m4a");
    ASSERT_TRUE(s.start());

    const int listCommands[] = {kIdRemove, kIdConvert, kIdSelectAll, kIdSelectNone};
    const int listMenuItems[] = {kMenuRemove, kMenuConvert, kMenuSelectAll, kMenuSelectNone};
    bool tried = false;
    int rowsWhenTried = 0;
    bool asked = false;
    EveryPump user([&] {
        // The probe acts once, only while the walk is midway: at least 20 rows, not all of them,
        // and the status showing a search.
        if (tried || rows() < 20 || rows() >= static_cast<int>(expected.size()) ||
            textOf(kIdStatus).rfind(" Status : Searching File ... ", 0) != 0)
            return;
        tried = true;
        rowsWhenTried = rows();
        for (int id : listCommands)
            EXPECT_FALSE(platform::isEnabled(control(id))) << id;
        for (int id : listMenuItems) {
            EXPECT_FALSE(platform::isMenuItemEnabled(app().mainWindow, id)) << id;
            // Choosing a greyed menu item must report failure.
            EXPECT_FALSE(testsupport::chooseMenuItem(app().mainWindow, id)) << id;
        }
        // The list itself stays enabled while its commands are greyed.
        EXPECT_TRUE(platform::isEnabled(control(kIdFileList)));
        // The user's mouse on the greyed Remove, and the handlers reached directly:
        // nothing is asked, removed, unticked or converted. A question would be
        // answered No and recorded.
        QTimer watcher;
        watcher.setInterval(10);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                box->reject();
            }
        });
        watcher.start();
        QWidget* remove = widget(kIdRemove);
        // A press and release at the button's centre, sent straight to it as the mouse would.
        const QPointF at(remove->width() / 2.0, remove->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, remove->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(remove, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, remove->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(remove, &release);
        // Calling the handlers directly bypasses the greying, so they must refuse on their own
        // while the walk runs.
        RemoveCommand();
        SelectNoneCommand();
        RunConversion();
        watcher.stop();
        EXPECT_FALSE(asked) << "Remove asked its question during the walk";
        EXPECT_EQ(rows(), rowsWhenTried);
        for (int r = 0; r < rows(); ++r)
            EXPECT_TRUE(platform::isListRowTicked(control(kIdFileList), r)) << r;
        // jobRunning must stay 0, so RunConversion started nothing.
        EXPECT_EQ(app().jobRunning, 0u);
    });
    modalanswer::whenFileDialogOpens([&](QFileDialog* d) {
        // Yes takes in Disc 2, whose files end the expected list.
        answerNextBox(QMessageBox::Yes);
        modalanswer::openFolderAndAccept(d, QString::fromStdString(top));
    });
    click(kIdAddFolder);
    ASSERT_TRUE(tried) << "the probe never saw the walk under way";

    EXPECT_EQ(paths(), expected);
    for (int id : listCommands)
        EXPECT_TRUE(platform::isEnabled(control(id))) << id;
    for (int id : listMenuItems)
        EXPECT_TRUE(platform::isMenuItemEnabled(app().mainWindow, id)) << id;
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");

    // The commands work again: Remove takes the ticked rows.
    platform::setListRowTicked(control(kIdFileList), -1, false);
    platform::setListRowTicked(control(kIdFileList), 0, true);
    auto yes = answerNextBox(QMessageBox::Yes);
    click(kIdRemove);
    ASSERT_TRUE(yes->shown);
    EXPECT_EQ(paths(), std::vector<std::string>(expected.begin() + 1, expected.end()));
    s.closeAndEnd();
}

TEST(BrisktuneFileList, ClosingWhileAFolderIsAddedStopsTheWalkSavesAndEnds)
{
    Session s;
    const std::string many = s.home + "Many \xC3\xA9 'q'/";
    makeFolder(many);
    // 3000 files keep the walk going well past the 10 rows at which the close is requested.
    constexpr uint32_t kFiles = 3000;
    for (uint32_t i = 0; i < kFiles; ++i)
        std::ofstream(many + "song " + std::to_string(i) + ".m4a");
    ASSERT_TRUE(s.start());
    choose(5100);  // Very High, to be found in the saved record
    bool closed = false;
    EveryPump closer([&] {
        // closed guards the request so it is made once, and app().mainWindow is checked because
        // the window may already be gone on later pumps.
        if (!closed && app().mainWindow && rows() >= 10) {
            closed = true;
            platform::requestClose(app().mainWindow);
        }
    });
    modalanswer::whenFileDialogOpens([&](QFileDialog* d) {
        answerNextBox(QMessageBox::No);
        modalanswer::openFolderAndAccept(d, QString::fromStdString(many));
    });
    click(kIdAddFolder);
    ASSERT_TRUE(closed);
    EXPECT_EQ(app().mainWindow, nullptr) << "the window is gone once the walk has unwound";
    // searchCount below kFiles shows that the walk stopped early rather than finishing before the
    // window went.
    EXPECT_LT(app().searchCount, kFiles) << "the walk went on after the close";
    EXPECT_TRUE(platform::quitRequested());
    EXPECT_EQ(platform::quitExitCode(), 0);
    std::vector<uint8_t> record = testsupport::readFile(s.settingsFile());
    ASSERT_EQ(record.size(), 2060u);
    EXPECT_EQ(record[2048], 0) << "the quality chosen before the close";
    // ShutDown is used here and not closeAndEnd, since the close already took the window down.
    ShutDown();
}

}  // namespace
}  // namespace windowtest
