// Start-up, the settings file and the desktop entry, through the program's own
// StartUp and close.
#include "window_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "converter/program_folder.h"
#include "converter/settings.h"
#include "platform/program_path.h"

namespace windowtest {
namespace {

// Reads four bytes as a little-endian unsigned value; for example, 01 00 00 00 gives 1. The bytes
// at at through at+3 must lie inside b.
uint32_t u32At(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Reads up to the first zero byte, so a zero must follow at within b.
std::string stringAt(const std::vector<uint8_t>& b, size_t at)
{
    return std::string(reinterpret_cast<const char*>(b.data() + at));
}

// On a first start the defaults point both folders at the home folder and select quality index 1.
// The settings file appears only on close.
TEST(BrisktuneStartUp, FirstStartUsesDefaultsWritesDesktopEntryAndTheCloseSavesTheRecord)
{
    Session s;
    ASSERT_TRUE(s.start());
    EXPECT_EQ(app().firstRun, 1u);
    EXPECT_STREQ(app().settings.outputFolder, s.home.c_str());
    EXPECT_STREQ(app().settings.lastAddFolder, s.home.c_str());
    EXPECT_EQ(app().settings.qualityIndex, 1u);
    EXPECT_EQ(textOf(kIdFolderBox), s.home);
    EXPECT_EQ(textOf(kIdStatus), " Status : Idle.");
    EXPECT_EQ(platform::comboSelection(control(kIdQuality)), 1);
    EXPECT_TRUE(platform::isMenuItemChecked(app().mainWindow, 5101));
    EXPECT_FALSE(platform::isChecked(control(kIdSameFolder)));
    EXPECT_FALSE(platform::isChecked(control(kIdStayOnTop)));
    EXPECT_TRUE(platform::isVisible(app().mainWindow));
    EXPECT_EQ(textOf(kIdConvert), "Convert");

    ASSERT_TRUE(testsupport::fileExists(s.desktopEntry()));
    const std::string text = testsupport::readText(s.desktopEntry());
    EXPECT_NE(text.find("Name=BRISKTUNE"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Comment=") + kRightsLine), std::string::npos) << text;
    // Exec names the running program (here the test itself).
    EXPECT_NE(text.find("Exec=\"" + platform::executablePath() + "\""), std::string::npos) << text;
    // Until the close, only the desktop entry has been written.
    EXPECT_FALSE(testsupport::fileExists(s.settingsFile())) << "written only when the window closes";

    s.closeAndEnd();
    std::vector<uint8_t> record = testsupport::readFile(s.settingsFile());
    // The record is 2060 bytes: two 1024-byte folder fields, then three 32-bit values at 2048,
    // 2052 and 2056 (2048 + 12 = 2060).
    ASSERT_EQ(record.size(), 2060u);
    EXPECT_EQ(stringAt(record, 0), s.home);
    EXPECT_EQ(stringAt(record, 1024), s.home);
    EXPECT_EQ(record[s.home.size()], 0) << "zero after the terminator";
    // The last byte of the first field is zero too, so the field is zero-padded to its end.
    EXPECT_EQ(record[1023], 0);
    // Offset 2048 holds the quality index. The two values after it are both zero on a first run.
    EXPECT_EQ(u32At(record, 2048), 1u);
    EXPECT_EQ(u32At(record, 2052), 0u);
    EXPECT_EQ(u32At(record, 2056), 0u);

    // The next start is no first start: no new desktop entry.
    std::remove(s.desktopEntry().c_str());
    // The settings file now exists, so firstRun is 0 and no desktop entry is written.
    ASSERT_TRUE(s.start());
    EXPECT_EQ(app().firstRun, 0u);
    EXPECT_FALSE(testsupport::fileExists(s.desktopEntry()));
    s.closeAndEnd();
}

TEST(BrisktuneStartUp, ChangedSettingsSurviveARestart)
{
    Session s;
    // The folder name has a two-byte UTF-8 letter, a space and single quotes, and it ends in '/'.
    // This checks that the stored text comes back byte for byte.
    const std::string out = s.home + "Out \xC3\xA9 'x'/";
    makeFolder(out);
    ASSERT_TRUE(s.start());
    choose(5103);
    click(kIdSameFolder);
    click(kIdStayOnTop);
    // The whole field is cleared before the copy, so no bytes from the default path stay behind
    // the new terminator.
    std::memset(app().settings.outputFolder, 0, kPathBytes);
    std::strcpy(app().settings.outputFolder, out.c_str());
    std::strcpy(app().settings.lastAddFolder, out.c_str());
    s.closeAndEnd();

    ASSERT_TRUE(s.start());
    EXPECT_EQ(app().settings.qualityIndex, 3u);
    EXPECT_EQ(platform::comboSelection(control(kIdQuality)), 3);
    EXPECT_TRUE(platform::isMenuItemChecked(app().mainWindow, 5103));
    EXPECT_TRUE(platform::isChecked(control(kIdSameFolder)));
    EXPECT_TRUE(platform::isMenuItemChecked(app().mainWindow, kMenuSameFolder));
    EXPECT_TRUE(platform::isChecked(control(kIdStayOnTop)));
    EXPECT_TRUE(platform::isTopmost(app().mainWindow));
    EXPECT_EQ(textOf(kIdFolderBox), "(SAME FOLDER)");
    EXPECT_STREQ(app().settings.outputFolder, out.c_str());
    EXPECT_STREQ(app().settings.lastAddFolder, out.c_str());
    click(kIdSameFolder);
    EXPECT_EQ(textOf(kIdFolderBox), out);
    s.closeAndEnd();
}

TEST(BrisktuneStartUp, ADamagedSettingsFileIsCorrected)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, const std::string& home)> damage;
        std::function<void(const Settings&, const std::string& home)> check;
    };
    // Each case damages a valid record, writes it as the settings file, starts, and checks what
    // StartUp kept or replaced.
    std::vector<Case> cases = {
        {"quality and flags out of range",
         [](std::vector<uint8_t>& b, const std::string&) {
             // These are a quality index of 9 and flag values of 7 and 2. All three are out of
             // range and fall back to 1, 0 and 0.
             b[2048] = 9;
             b[2052] = 7;
             b[2056] = 2;
         },
         [](const Settings& st, const std::string&) {
             EXPECT_EQ(st.qualityIndex, 1u);
             EXPECT_EQ(st.sameFolder, 0u);
             EXPECT_EQ(st.stayOnTop, 0u);
         }},
        {"folders without terminator",
         [](std::vector<uint8_t>& b, const std::string&) { std::memset(b.data(), 'A', 2048); },
         [](const Settings& st, const std::string& home) {
             EXPECT_STREQ(st.lastAddFolder, home.c_str());
             EXPECT_STREQ(st.outputFolder, home.c_str());
         }},
        {"a folder that is gone, one without its slash",
         [](std::vector<uint8_t>& b, const std::string& home) {
             std::memset(b.data(), 0, 2048);
             std::strcpy(reinterpret_cast<char*>(b.data()), "/no such folder/");
             // home ends in '/'; dropping it gives the same folder spelt without its slash, which
             // is still replaced by home as checked below.
             std::string noSlash = home.substr(0, home.size() - 1);
             std::strcpy(reinterpret_cast<char*>(b.data()) + 1024, noSlash.c_str());
         },
         [](const Settings& st, const std::string& home) {
             EXPECT_STREQ(st.lastAddFolder, home.c_str());
             EXPECT_STREQ(st.outputFolder, home.c_str());
         }},
    };
    // A file of any length but the record's is no record: the defaults, not its bytes.
    auto defaultsUsed = [](const Settings& st, const std::string& home) {
        EXPECT_EQ(st.qualityIndex, 1u);
        EXPECT_EQ(st.sameFolder, 0u);
        EXPECT_EQ(st.stayOnTop, 0u);
        EXPECT_STREQ(st.lastAddFolder, home.c_str());
        EXPECT_STREQ(st.outputFolder, home.c_str());
    };
    // The lengths bracket 2060 from both sides (2059 and 2061), plus an empty file and a short
    // one. Each must be ignored as a whole.
    for (size_t size : {size_t(0), size_t(10), size_t(2050), size_t(2059), size_t(2061)})
        cases.push_back({"a file of the wrong length",
                         [size](std::vector<uint8_t>& b, const std::string&) { b.resize(size, 0); }, defaultsUsed});
    for (const Case& c : cases) {
        Session s;
        std::vector<uint8_t> bytes;
        unsigned char good[2060];
        Settings base = defaultSettings();
        // The base record uses quality 2, not the default 1. A case where the defaults were used
        // then shows 1, which a parse of these bytes would not give.
        base.qualityIndex = 2;
        serializeSettings(base, good);
        bytes.assign(good, good + 2060);
        c.damage(bytes, s.home);
        SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(bytes.size()) + " bytes)");
        // The config folder is made first so that writeFile can place the damaged file where
        // StartUp reads it.
        makeFolder(s.home + ".config/brisktune");
        testsupport::writeFile(s.settingsFile(), bytes);
        ASSERT_TRUE(s.start());
        // Any file, even a damaged one, means this is not a first start.
        EXPECT_EQ(app().firstRun, 0u);
        c.check(app().settings, s.home);
        EXPECT_EQ(platform::comboSelection(control(kIdQuality)), static_cast<int>(app().settings.qualityIndex));
        s.closeAndEnd();
        // The close always rewrites a full-length record, whatever the start found.
        EXPECT_EQ(testsupport::readFile(s.settingsFile()).size(), 2060u);
    }
}

TEST(BrisktuneStartUp, TemporaryFoldersOfKilledRunsAreRemovedAtStart)
{
    // A window killed during decoding leaves its folder and a large tmp.000; the next
    // start removes it, and only folders of ended processes of this user.
    testsupport::TempDir root;
    // The child exits at once and waitpid reaps it, so its pid names an ended process for the
    // stale folder's name.
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    int status = 0;
    ASSERT_EQ(waitpid(ended, &status, 0), ended);
    const std::string stale = root.path + "brisktune-" + std::to_string(ended) + "-Ab12Cd";
    // The parent of the test process is still running, so its folder must survive the cleanup.
    const std::string running = root.path + "brisktune-" + std::to_string(getppid()) + "-Ab12Cd";
    makeFolder(stale);
    makeFolder(running);
    testsupport::writeFile(stale + "/tmp.000", std::vector<uint8_t>(100000, 1));
    // TMPDIR is pointed at the private root only for the start. The previous value is put back, or
    // the variable unset, before any assertion can return early.
    const char* previous = std::getenv("TMPDIR");
    const std::string restore = previous ? previous : "";
    setenv("TMPDIR", root.path.c_str(), 1);
    Session s;
    const bool started = s.start();
    const std::string own = app().temp.folder;
    if (previous)
        setenv("TMPDIR", restore.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(started);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(running));
    // The run's own folder is named "brisktune-<this pid>-" under the root that TMPDIR gave.
    EXPECT_EQ(own.rfind(root.path + "brisktune-" + std::to_string(getpid()) + "-", 0), 0u) << own;
    s.closeAndEnd();
    EXPECT_FALSE(std::filesystem::exists(own));
}

TEST(BrisktuneStartUp, AStaleNewSettingsFileIsRemovedAtTheNextSave)
{
    // A save killed between writing and renaming leaves settings.dat.new; a link
    // planted under that name must not be written through either.
    for (bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "a link under the name" : "a stale file");
        Session s;
        makeFolder(s.home + ".config/brisktune");
        const std::string stale = s.settingsFile() + ".new";
        const std::string elsewhere = s.home + "elsewhere";
        testsupport::writeFile(elsewhere, {7, 7, 7});
        if (planted)
            std::filesystem::create_symlink(elsewhere, stale);
        else
            testsupport::writeFile(stale, std::vector<uint8_t>(100, 1));
        ASSERT_TRUE(s.start());
        s.closeAndEnd();
        // symlink_status looks at the link itself rather than its target, so a link left behind is
        // still caught.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(stale)));
        EXPECT_EQ(testsupport::readFile(s.settingsFile()).size(), 2060u);
        // The link's target keeps its three bytes, so the save did not write through the link.
        EXPECT_EQ(testsupport::readFile(elsewhere), (std::vector<uint8_t>{7, 7, 7}));
    }
}

TEST(BrisktuneStartUp, AFailedSaveDoesNotKeepTheWindowFromClosing)
{
    Session s;
    ASSERT_TRUE(s.start());
    // The settings folder is replaced by a file: nothing can be written there.
    std::filesystem::remove_all(s.home + ".config/brisktune");
    // A plain file now sits where the settings folder was, so the save cannot create its file
    // there.
    testsupport::writeFile(s.home + ".config/brisktune", {1, 2, 3});
    s.closeAndEnd();
    // Closing still completes, and the blocking file is left untouched.
    EXPECT_EQ(testsupport::readFile(s.home + ".config/brisktune").size(), 3u);
}

}  // namespace
}  // namespace windowtest

TEST(BrisktuneStartUp, ProgramFolderIsTheRunningProgramsFolderAsItIsSpelt)
{
    // FindProgramFolder fills modulePath and programFolder, which are compared with the canonical
    // path of the running executable.
    FindProgramFolder();
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    EXPECT_EQ(std::string(modulePath), self);
    // Case kept, one trailing '/'.
    EXPECT_EQ(std::string(programFolder), self.substr(0, self.rfind('/') + 1));
    EXPECT_EQ(std::string(programFolder), platform::executableFolder());
}
