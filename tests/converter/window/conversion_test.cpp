// Convert and Stop through the window, with the real faad, tonekit.so and lame_enc.so;
// the MP3s are read back with libmpg123.
#include "window_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include <QMouseEvent>

#include <filesystem>

#include "convert_entry_mp3_probe.h"
#include "converter/program_folder.h"
#include "mp3_tag_probe.h"
#include "platform/part_file.h"
#include "real_world_inputs.h"

namespace windowtest {
namespace {

struct Batch {
    Session s;
    std::string in, out;
    Batch()
    {
        in = s.home + "In \xC3\xA4 'q'/";
        out = s.home + "Out \"mp3\" \xC3\xB8/";
        makeFolder(out);
    }
    void useOutputFolder()
    {
        std::memset(app().settings.outputFolder, 0, kPathBytes);
        std::strcpy(app().settings.outputFolder, out.c_str());
        ApplySettings();
    }
};

// Status and cell texts as the window showed them at its pumps, without repeats.
struct Recorder {
    std::vector<std::string> statuses, cells;
    EveryPump pump{[this] {
        std::string st = textOf(kIdStatus);
        if (statuses.empty() || statuses.back() != st)
            statuses.push_back(st);
        if (app().jobRunning && rows() > 0) {
            std::string c = std::to_string(app().currentRow) + ":" + cell(int(app().currentRow), 2);
            if (cells.empty() || cells.back() != c)
                cells.push_back(c);
        }
    }};
};

TEST(BrisktuneConversion, ThreeFixturesBecomeMp3sOfTheirLength)
{
    Batch b;
    struct Entry {
        const char* fixture;
        const char* name;
        double seconds;  // of the decoded WAV
    };
    const std::vector<Entry> entries = {
        {"tone-44100-stereo.m4a", "Stereo.M4A", 442368.0 / 176400},
        {"tone-48000-stereo.m4a", "forty eight.m4a", 483328.0 / 192000},
        {"tone-22050-mono.aac", "mono 'adts'.aac", 442368.0 / 176400},
    };
    std::vector<std::string> files;
    for (const Entry& e : entries)
        files.push_back(copyFixture(e.fixture, b.in, e.name));
    ASSERT_TRUE(b.s.start());
    b.useOutputFolder();
    choose(5101);
    dropOnList(files);
    ASSERT_EQ(rows(), 3);

    Recorder rec;
    click(kIdConvert);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(cell(r, 2), "Complete") << r;
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");
    EXPECT_EQ(platform::progress(control(kIdProgress)), 0);
    EXPECT_EQ(textOf(kIdConvert), "Convert");
    EXPECT_TRUE(platform::isEnabled(control(kIdAddFiles)));
    EXPECT_TRUE(platform::isEnabled(control(kIdFileList)));
    EXPECT_TRUE(platform::isMenuItemEnabled(app().mainWindow, kMenuAbout));

    for (size_t i = 0; i < entries.size(); ++i) {
        std::string name = entries[i].name;
        std::string mp3 = b.out + name.substr(0, name.size() - 4) + ".mp3";
        SCOPED_TRACE(mp3);
        Mp3Probe probe = ProbeMp3(mp3);
        ASSERT_TRUE(probe.opened);
        EXPECT_EQ(probe.rate, 44100);
        EXPECT_EQ(probe.channels, 2);
        EXPECT_NEAR(probe.seconds, entries[i].seconds, 0.1);
        for (int kbps : probe.bitrates)
            EXPECT_EQ(kbps, 128);
        // Sources without tags give MP3s whose tag holds their loudness alone.
        const Mp3TagProbe tags = ProbeMp3Tags(mp3);
        EXPECT_TRUE(tags.frameIds.empty());
        EXPECT_EQ(tags.loudnessFrames.size(), 2u);
    }
    // The status line and the cells, word for word. The window repaints at most once
    // a frame while it encodes, so not every percentage shows; the ones that did show
    // read exactly so.
    auto has = [](const std::vector<std::string>& v, const std::string& t) {
        return std::find(v.begin(), v.end(), t) != v.end();
    };
    EXPECT_TRUE(has(rec.statuses, " Status : Preparing To Convert ..."));
    std::string names = "(";
    for (const Entry& e : entries) {
        EXPECT_TRUE(has(rec.statuses, std::string(" Status : Preparing To Convert ") + e.name + " ...")) << e.name;
        names += std::regex_replace(std::string(e.name), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "|";
    }
    names.back() = ')';
    const std::regex converting(" Status : Converting " + names +
                                " to MP3 \\.\\.\\. ([0-9]|[1-9][0-9]|100) % Complete");
    const std::regex preparing(" Status : Preparing To Convert " + names + " \\.\\.\\.");
    for (const std::string& st : rec.statuses)
        EXPECT_TRUE(st == " Status : Idle." || st == " Status : Preparing To Convert ..." ||
                    std::regex_match(st, preparing) || std::regex_match(st, converting))
            << st;
    const std::regex cellText("[0-2]:(preparing \\.\\.\\.|([0-9]|[1-9][0-9]|100) %|Complete)");
    for (const std::string& c : rec.cells)
        EXPECT_TRUE(std::regex_match(c, cellText)) << c;
    EXPECT_TRUE(has(rec.cells, "0:preparing ..."));
    EXPECT_TRUE(has(rec.cells, "2:preparing ..."));
    b.s.closeAndEnd();
}

// The window always carries the tags: an M4A's atoms and the ID3v2 tag of a raw stream
// reach the MP3s as ID3v2.3, the cover's bytes unchanged.
TEST(BrisktuneConversion, TheMp3sCarryTheTagsAndCoversOfTheirSources)
{
    Batch b;
    std::vector<std::string> files = {
        copyFixture("tags-full.m4a", b.in, "Fülle.m4a"),
        copyFixture("tags-id3.aac", b.in, "Wolken 'id3'.aac"),
    };
    ASSERT_TRUE(b.s.start());
    b.useOutputFolder();
    dropOnList(files);
    click(kIdConvert);
    ASSERT_EQ(cell(0, 2), "Complete");
    ASSERT_EQ(cell(1, 2), "Complete");
    const std::vector<uint8_t> cover = testsupport::readFile(testsupport::fixture("cover.jpg"));

    Mp3TagProbe full = ProbeMp3Tags(b.out + "Fülle.mp3");
    EXPECT_EQ(full.version, 3);
    EXPECT_EQ(full.texts["TIT2"], "Déjà vu — 夜の歌");
    EXPECT_EQ(full.texts["TPE1"], "Ólöf Þórsdóttir & 山田太郎");
    EXPECT_EQ(full.texts["TALB"], "Çà et là: 東京");
    EXPECT_EQ(full.texts["TRCK"], "3/12");
    EXPECT_EQ(full.texts["TPOS"], "1/2");
    EXPECT_EQ(full.texts["TYER"], "2021");
    EXPECT_EQ(full.texts["USLT"], "Première ligne\n二行目");
    ASSERT_EQ(full.pictures.size(), 1u);
    EXPECT_EQ(full.pictures[0].type, 3);
    EXPECT_EQ(full.pictures[0].bytes, cover);

    Mp3TagProbe id3 = ProbeMp3Tags(b.out + "Wolken 'id3'.mp3");
    EXPECT_EQ(id3.version, 3);
    EXPECT_EQ(id3.texts["TIT2"], "Über den Wolken — 雲");
    EXPECT_EQ(id3.texts["TRCK"], "7/9");
    ASSERT_EQ(id3.pictures.size(), 1u);
    EXPECT_EQ(id3.pictures[0].bytes, cover);
    for (const char* mp3 : {"Fülle.mp3", "Wolken 'id3'.mp3"}) {
        Mp3Probe probe = ProbeMp3(b.out + mp3);
        EXPECT_TRUE(probe.opened) << mp3;
        EXPECT_NEAR(probe.seconds, 1.5, 0.1) << mp3;
    }
    b.s.closeAndEnd();
}

TEST(BrisktuneConversion, AnUnreadableEntryFailsAndTheBatchGoesOn)
{
    Batch b;
    std::vector<std::string> files = {
        copyFixture("tone-44100-stereo.m4a", b.in, "first.m4a"), copyFixture("random-bytes.m4a", b.in, "noise.m4a"),
        copyFixture("tone-44100-stereo.m4a", b.in + "other/", "first.m4a"),  // same name
    };
    ASSERT_TRUE(b.s.start());
    b.useOutputFolder();
    dropOnList(files);
    Recorder rec;
    click(kIdConvert);
    EXPECT_EQ(cell(0, 2), "Complete");
    EXPECT_EQ(cell(1, 2), "Failed");
    EXPECT_EQ(cell(2, 2), "Complete");
    EXPECT_FALSE(testsupport::fileExists(b.out + "noise.mp3"));
    // Two sources of one name in one batch do not overwrite each other.
    EXPECT_TRUE(ProbeMp3(b.out + "first.mp3").opened);
    EXPECT_TRUE(ProbeMp3(b.out + "first (2).mp3").opened);
    bool reason = false;
    for (const std::string& st : rec.statuses)
        reason = reason ||
                 st == " Status : Failed To Convert noise.m4a : noise.m4a cannot be converted: it is not a media file";
    EXPECT_TRUE(reason);
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");
    b.s.closeAndEnd();
}

std::string tipOf(int row)
{
    std::string text;
    EXPECT_TRUE(testsupport::listCellToolTip(control(kIdFileList), row, 2, &text));
    return text;
}

// Files as they come in real life, through the window: the ones with AAC audio become
// MP3s of their length and tone; the others end "Failed", keeping their reason as the
// Converted cell's tooltip until the row is converted again.
TEST(BrisktuneConversion, RealWorldInputsConvertOrKeepTheirReasonAsATooltip)
{
    Batch b;
    const auto& cases = kRealWorldInputs;
    std::vector<std::string> files;
    for (const auto& c : cases)
        files.push_back(copyFixture(c.fixture, b.in, c.fixture));
    ASSERT_TRUE(b.s.start());
    b.useOutputFolder();
    choose(5101);
    dropOnList(files);
    ASSERT_EQ(rows(), static_cast<int>(std::size(cases)));
    click(kIdConvert);
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");
    for (int row = 0; row < rows(); ++row) {
        const std::string name = cell(row, 1);
        const auto* c =
            std::find_if(std::begin(cases), std::end(cases), [&](const auto& k) { return name == k.fixture; });
        ASSERT_NE(c, std::end(cases)) << name;
        SCOPED_TRACE(name);
        const std::string mp3 = b.out + name.substr(0, name.size() - 4) + ".mp3";
        if (c->says) {
            EXPECT_EQ(cell(row, 2), "Failed");
            EXPECT_EQ(tipOf(row), name + c->says);
            EXPECT_FALSE(testsupport::fileExists(mp3));
            continue;
        }
        EXPECT_EQ(cell(row, 2), "Complete");
        EXPECT_EQ(tipOf(row), "");
        ExpectToneMp3(ProbeMp3(mp3), 128, c->seconds, c->tone);
    }
    EXPECT_TRUE(std::filesystem::is_empty(app().temp.folder)) << "no temporary WAV or copy is left";

    // The ALAC file replaced by an AAC one of the same name converts: its tip goes.
    int alac = -1;
    for (int row = 0; row < rows(); ++row)
        if (cell(row, 1) == "alac.m4a")
            alac = row;
    ASSERT_GE(alac, 0);
    copyFixture("tone-44100-stereo.m4a", b.in, "alac.m4a");
    platform::setListRowTicked(control(kIdFileList), -1, false);
    platform::setListRowTicked(control(kIdFileList), alac, true);
    click(kIdConvert);
    EXPECT_EQ(cell(alac, 2), "Complete");
    EXPECT_EQ(tipOf(alac), "");
    b.s.closeAndEnd();
}

// A FIFO at an MP3's name is refused without being opened (an open for writing would
// wait for a reader, the window frozen at "Preparing To Convert"): its row fails with
// the reason, the FIFO stays a FIFO, and the next row converts.
TEST(BrisktuneConversion, AFifoAtAnMp3sNameFailsItsRowAndTheBatchGoesOn)
{
    Batch b;
    const std::vector<std::string> files = {copyFixture("tone-44100-stereo.m4a", b.in, "piped.m4a"),
                                            copyFixture("tone-44100-stereo.m4a", b.in, "plain.m4a")};
    const std::string fifo = b.out + "piped.mp3";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(b.s.start());
    b.useOutputFolder();
    dropOnList(files);
    click(kIdConvert);
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");
    EXPECT_EQ(cell(0, 2), "Failed");
    EXPECT_NE(tipOf(0).find(fifo + ": not a regular file"), std::string::npos) << tipOf(0);
    struct stat info {};
    EXPECT_TRUE(lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_EQ(cell(1, 2), "Complete");
    EXPECT_TRUE(ProbeMp3(b.out + "plain.mp3").opened);
    b.s.closeAndEnd();
}

TEST(BrisktuneConversion, SameFolderAndUntickedRows)
{
    Batch b;
    std::vector<std::string> files = {
        copyFixture("tone-44100-stereo.m4a", b.in, "Song.M4A"),
        copyFixture("tone-44100-video.mp4", b.in, "video.mp4"),
    };
    ASSERT_TRUE(b.s.start());
    click(kIdSameFolder);
    dropOnList(files);
    platform::setListRowTicked(control(kIdFileList), 1, false);
    platform::setListCellText(control(kIdFileList), 1, 2, "kept");
    click(kIdConvert);
    EXPECT_EQ(cell(0, 2), "Complete");
    EXPECT_EQ(cell(1, 2), "kept");
    EXPECT_TRUE(ProbeMp3(b.in + "Song.mp3").opened);
    EXPECT_FALSE(testsupport::fileExists(b.in + "video.mp3"));
    // Same folder stays in force after the batch.
    EXPECT_FALSE(platform::isEnabled(control(kIdChangeFolder)));
    EXPECT_FALSE(platform::isMenuItemEnabled(app().mainWindow, kMenuExplore));

    // Nothing ticked: the controls come back, the status ends at Idle, no cell changes.
    click(kIdSelectNone);
    click(kIdConvert);
    EXPECT_EQ(cell(0, 2), "Complete");
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");
    b.s.closeAndEnd();
}

TEST(BrisktuneConversion, StopDuringTheSecondEntry)
{
    Batch b;
    std::vector<std::string> files = {
        copyFixture("tone-44100-stereo.m4a", b.in, "one.m4a"),
        copyFixture("tone-48000-stereo.m4a", b.in, "two.m4a"),
        copyFixture("tone-44100-stereo.m4a", b.in, "three.m4a"),
    };
    ASSERT_TRUE(b.s.start());
    b.useOutputFolder();
    dropOnList(files);
    bool pressed = false;
    bool greyedWhileRunning = false;
    EveryPump stopper([&] {
        if (!pressed && app().jobRunning && app().currentRow == 1 && cell(1, 2) == "preparing ...") {
            greyedWhileRunning = !platform::isEnabled(control(kIdAddFiles)) &&
                                 !platform::isMenuItemEnabled(app().mainWindow, kMenuAbout) &&
                                 platform::isMenuItemEnabled(app().mainWindow, kMenuMoreSoftware) &&
                                 textOf(kIdConvert) == "Stop";
            pressed = true;
            click(kIdConvert);
            EXPECT_FALSE(platform::isEnabled(control(kIdConvert)));
        }
    });
    click(kIdConvert);
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(greyedWhileRunning);
    EXPECT_EQ(cell(0, 2), "Complete");
    EXPECT_EQ(cell(1, 2), "0 %");
    EXPECT_EQ(cell(2, 2), "0 %");
    EXPECT_FALSE(testsupport::fileExists(b.out + "three.mp3"));
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");
    EXPECT_EQ(textOf(kIdConvert), "Convert");
    EXPECT_TRUE(platform::isEnabled(control(kIdConvert)));
    EXPECT_EQ(app().stopRequested, 0u);
    b.s.closeAndEnd();
}

TEST(BrisktuneConversion, ClosingDuringAConversionStopsSavesAndEnds)
{
    Batch b;
    std::vector<std::string> files = {
        // The bundled 10-second sample: long enough to be caught while it is encoded.
        copyFixture("../../samples/sample.m4a", b.in, "one.m4a"),
        copyFixture("tone-44100-stereo.m4a", b.in, "two.m4a"),
    };
    ASSERT_TRUE(b.s.start());
    b.useOutputFolder();
    choose(5100);
    dropOnList(files);
    bool closed = false;
    EveryPump closer([&] {
        const std::string c = cell(0, 2);
        const int percent = std::atoi(c.c_str());
        if (!closed && app().jobRunning && c.size() > 2 && c.substr(c.size() - 2) == " %" && percent > 0 &&
            percent < 100) {
            closed = true;
            platform::requestClose(app().mainWindow);
        }
    });
    click(kIdConvert);
    EXPECT_TRUE(closed);
    EXPECT_EQ(app().mainWindow, nullptr) << "the window is gone once the batch has unwound";
    EXPECT_TRUE(platform::quitRequested());
    EXPECT_EQ(platform::quitExitCode(), 0);
    std::vector<uint8_t> record = testsupport::readFile(b.s.settingsFile());
    ASSERT_EQ(record.size(), 2060u);
    EXPECT_EQ(record[2048], 0) << "the quality chosen before the close";
    // The MP3 being written was finished early and is readable; the second never began.
    Mp3Probe probe = ProbeMp3(b.out + "one.mp3");
    EXPECT_TRUE(probe.opened);
    EXPECT_GT(probe.seconds, 0.0);
    EXPECT_LT(probe.seconds, 10.0);
    EXPECT_FALSE(testsupport::fileExists(b.out + "two.mp3"));
    ShutDown();
}

TEST(BrisktuneConversion, AStopDuringEncodingNeverReplacesAnOlderMp3)
{
    // A user's older one.mp3 outlives a Stop in the middle of the encoding: the
    // fragment went into a hidden part file, which the stop drops.
    Batch b;
    std::vector<std::string> files = {copyFixture("../../samples/sample.m4a", b.in, "one.m4a")};
    std::vector<uint8_t> older(30000);
    for (size_t i = 0; i < older.size(); ++i)
        older[i] = static_cast<uint8_t>(i * 11 + 5);
    testsupport::writeFile(b.out + "one.mp3", older);
    ASSERT_TRUE(b.s.start());
    b.useOutputFolder();
    dropOnList(files);
    bool pressed = false;
    bool partSeen = false;
    EveryPump stopper([&] {
        const std::string c = cell(0, 2);
        const int percent = std::atoi(c.c_str());
        if (!pressed && app().jobRunning && c.size() > 2 && c.substr(c.size() - 2) == " %" && percent > 0 &&
            percent < 100) {
            for (const auto& entry : std::filesystem::directory_iterator(b.out))
                partSeen = partSeen || platform::partFileProcess(entry.path().filename().string()) == getpid();
            pressed = true;
            click(kIdConvert);
        }
    });
    click(kIdConvert);
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(partSeen) << "the MP3 is written beside its name, not into it";
    EXPECT_EQ(cell(0, 2), "0 %");
    EXPECT_EQ(testsupport::readFile(b.out + "one.mp3"), older);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(b.out))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"one.mp3"});
    b.s.closeAndEnd();
}

// A user's mouse on a push button, as the window system delivers it: press and release,
// or, for the second click of a double click, a double-click event in place of the
// press. A greyed button takes neither.
void mouseClick(QWidget* button, bool secondOfDouble)
{
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(secondOfDouble ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, global,
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

std::set<std::string> mp3sIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A double click on Stop: its first click stops the batch; its second, wherever the
// window takes it (while the stop is carried out, in the batch's last pump, or once
// the button reads Convert again), neither starts a new batch nor leaves the button
// stuck. Every file is converted at most once.
TEST(BrisktuneConversion, ADoubleClickOnStopStopsOnceAndStartsNothing)
{
    enum class Second { WhileStopping, InTheLastPump, OnceEnded };
    for (Second when : {Second::WhileStopping, Second::InTheLastPump, Second::OnceEnded}) {
        SCOPED_TRACE(when == Second::WhileStopping   ? "second click while stopping"
                     : when == Second::InTheLastPump ? "second click in the last pump"
                                                     : "second click once ended");
        Batch b;
        std::vector<std::string> files = {
            copyFixture("tone-44100-stereo.m4a", b.in, "one.m4a"),
            // The bundled 10-second sample: long enough to be caught while it is encoded.
            copyFixture("../../samples/sample.m4a", b.in, "two.m4a"),
            copyFixture("tone-44100-stereo.m4a", b.in, "three.m4a"),
            copyFixture("tone-48000-stereo.m4a", b.in, "four.m4a"),
        };
        ASSERT_TRUE(b.s.start());
        b.useOutputFolder();
        dropOnList(files);
        ASSERT_EQ(rows(), 4);

        bool first = false, second = false;
        ino_t firstMp3 = 0;
        EveryPump user([&] {
            if (!first) {
                const std::string c = cell(1, 2);
                const int percent = std::atoi(c.c_str());
                if (app().jobRunning && app().currentRow == 1 && c.size() > 2 && c.substr(c.size() - 2) == " %" &&
                    percent > 0 && percent < 100) {
                    struct stat info {};
                    if (stat((b.out + "one.mp3").c_str(), &info) == 0)
                        firstMp3 = info.st_ino;
                    first = true;
                    mouseClick(widget(kIdConvert), false);
                }
                return;
            }
            if (second)
                return;
            const bool now = when == Second::WhileStopping ? true
                             : when == Second::InTheLastPump
                                 ? app().jobRunning && textOf(kIdStatus) == " Status : Idle."
                                 : !app().jobRunning;
            if (now) {
                second = true;
                mouseClick(widget(kIdConvert), true);
            }
        });
        click(kIdConvert);
        Session::waitUntil([&] { return second; }, 5000);
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        ASSERT_NE(firstMp3, 0u) << "one.mp3 was there when Stop was clicked";

        EXPECT_EQ(app().jobRunning, 0u) << "no new batch";
        EXPECT_EQ(cell(0, 2), "Complete");
        EXPECT_EQ(cell(1, 2), "0 %");
        EXPECT_EQ(cell(2, 2), "0 %");
        EXPECT_EQ(cell(3, 2), "0 %");
        // The first MP3 is the one written before the stop, the stopped one kept its
        // fragment, and no other file was converted.
        EXPECT_EQ(mp3sIn(b.out), (std::set<std::string>{"one.mp3", "two.mp3"}));
        struct stat info {};
        ASSERT_EQ(stat((b.out + "one.mp3").c_str(), &info), 0);
        EXPECT_EQ(info.st_ino, firstMp3) << "one.mp3 was converted again";
        EXPECT_EQ(textOf(kIdConvert), "Convert");
        EXPECT_TRUE(platform::isEnabled(control(kIdConvert)));
        EXPECT_TRUE(platform::isMenuItemEnabled(app().mainWindow, kMenuConvert));
        EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");

        if (when == Second::OnceEnded) {
            // Convert and Options > Convert are deaf only for a moment: half a second
            // after the stop, the next click converts every ticked row again.
            QElapsedTimer sinceEnd;
            sinceEnd.start();
            int64_t acceptedAt = -1;
            while (acceptedAt < 0 && sinceEnd.elapsed() < 5000) {
                const int64_t at = sinceEnd.elapsed();
                choose(kMenuConvert);
                if (cell(3, 2) == "Complete")
                    acceptedAt = at;
                platform::processPendingEvents();
            }
            ASSERT_GE(acceptedAt, 0) << "Convert never came back";
            EXPECT_GE(acceptedAt, 400);
            for (int r = 0; r < 4; ++r)
                EXPECT_EQ(cell(r, 2), "Complete") << r;
        }
        b.s.closeAndEnd();
    }
}

TEST(BrisktuneConversion, AMissingDecoderStopsTheBatchBeforeItStarts)
{
    Batch b;
    std::vector<std::string> files = {copyFixture("tone-44100-stereo.m4a", b.in, "one.m4a")};
    ASSERT_TRUE(b.s.start());
    b.useOutputFolder();
    dropOnList(files);
    // The program folder as seen by the job, pointed at a folder without faad.
    const std::string saved = programFolder;
    const std::string empty = b.s.home + "no decoder/";
    makeFolder(empty);
    std::strcpy(programFolder, empty.c_str());
    auto box = answerNextBox(QMessageBox::Ok);
    click(kIdConvert);
    std::strcpy(programFolder, saved.c_str());
    ASSERT_TRUE(box->shown);
    EXPECT_EQ(box->caption, "ERROR");
    EXPECT_EQ(box->text, "The decoder (faad) is missing from " + empty);
    EXPECT_EQ(box->icon, QMessageBox::Critical);
    EXPECT_EQ(cell(0, 2), "0 %");
    EXPECT_FALSE(testsupport::fileExists(b.out + "one.mp3"));
    EXPECT_TRUE(platform::isEnabled(control(kIdAddFiles)));
    b.s.closeAndEnd();
}

}  // namespace
}  // namespace windowtest
