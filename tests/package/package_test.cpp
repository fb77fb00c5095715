// The Debian package, unpacked (dpkg-deb -x) into a folder of its own: its programs
// run from there as they would from /usr. scripts/check-package.sh makes the package,
// unpacks it and runs these tests with BRISKTUNE_PACKAGE_ROOT naming that folder.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "convert_entry_mp3_probe.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readText;

std::string packageRoot()
{
    const char* root = std::getenv("BRISKTUNE_PACKAGE_ROOT");
    return root ? root : "";
}

struct Child {
    pid_t pid = -1;
    int status = -1;
};

// Starts `arguments` (arguments[0] looked up in PATH when it has no '/') with
// `environment` added to a copy of this process's; standard output and error go to
// `outputFile`.
Child start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& outputFile)
{
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        for (const std::string& entry : environment) {
            const size_t eq = entry.find('=');
            if (eq == std::string::npos ? unsetenv(entry.c_str()) != 0
                                        : setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1) != 0)
                _exit(126);
        }
        const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
            _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return c;
}

// Waits up to `limitMs` for the child to end; a child still running then is killed.
bool waitFor(Child& c, int limitMs)
{
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (waitpid(c.pid, &c.status, WNOHANG) == c.pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &c.status, 0);
    return false;
}

class Package : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = packageRoot();
        ASSERT_FALSE(root.empty()) << "BRISKTUNE_PACKAGE_ROOT names no unpacked package; run "
                                      "scripts/check-package.sh, which unpacks one";
        ASSERT_TRUE(fs::is_directory(root + "/usr/lib/brisktune")) << root;
    }
    std::string root;
};

// brisktune-cli found through PATH in the package's usr/bin (a link into its program
// folder, which holds the libraries and the link to the system's faad).
TEST_F(Package, CliFromThePackagesBinConvertsIntoTheRightMp3s)
{
    testsupport::TempDir dir;
    const std::string in = dir.path + "in \xC3\xA4 'q' \"x\"/";
    const std::string out = dir.path + "out \xC3\xA9/";
    fs::create_directories(out);
    testsupport::copyFixture("tone-44100-stereo.m4a", in + "Song \xC3\xB6.m4a");
    testsupport::copyFixture("tone-48000-stereo.m4a", in + "second.M4A");
    const std::string path = root + "/usr/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    Child c = start({"brisktune-cli", "-q", "-b", "256", "-o", out, in}, {"PATH=" + path, "LD_LIBRARY_PATH"},
                    dir.path + "output.txt");
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(waitFor(c, 120000)) << "brisktune-cli did not end";
    ASSERT_TRUE(WIFEXITED(c.status)) << readText(dir.path + "output.txt");
    ASSERT_EQ(WEXITSTATUS(c.status), 0) << readText(dir.path + "output.txt");

    // Every MP3 is 44,100 Hz stereo, as the engine makes them; each source's own tone.
    struct Expected {
        const char* name;
        double tone;
    };
    for (const Expected& e : {Expected{"Song \xC3\xB6.mp3", 440.0}, Expected{"second.mp3", 523.25}}) {
        SCOPED_TRACE(e.name);
        Mp3Probe mp3 = ProbeMp3(out + e.name);
        ASSERT_TRUE(mp3.opened);
        EXPECT_EQ(mp3.rate, 44100);
        EXPECT_EQ(mp3.channels, 2);
        EXPECT_NEAR(mp3.seconds, 2.5, 0.15);
        ASSERT_FALSE(mp3.bitrates.empty());
        for (int kbps : mp3.bitrates)
            ASSERT_EQ(kbps, 256);
        EXPECT_NEAR(ToneFrequency(mp3.left, mp3.left.size() / 4, mp3.left.size() * 3 / 4, mp3.rate), e.tone, 2.0);
    }
}

// The packaged window started as a file manager's "Open With" starts it: files (an
// audiobook among them) and a folder on its command line are in its list, seen through
// the list probe plugin. A package puts the program in the menu, so no desktop
// shortcut is written.
TEST_F(Package, WindowFromThePackageListsThePathsItIsGivenAndWritesNoShortcut)
{
    testsupport::TempDir dir;
    const std::string home = dir.path + "home \xC3\xA4 'q'/";
    fs::create_directories(home + "Desktop");
    const std::string music = dir.path + "Music \xC3\xB6 \"b\"/";
    const std::string file = testsupport::copyFixture("tone-44100-stereo.m4a", music + "Song.M4a");
    const std::string book = testsupport::copyFixture("tone-48000-stereo.m4a", music + "H\xC3\xB6rbuch.m4b");
    const std::string folder = music + "album/";
    const std::string inFolder = testsupport::copyFixture("tone-22050-mono.aac", folder + "one.aac");
    const std::string inSubfolder = testsupport::copyFixture("tone-48000-stereo.m4a", folder + "disc 2/" + "two.mp4");
    testsupport::writeFile(folder + "notes.txt", {'x'});
    const std::string listFile = dir.path + "list.txt";
    // A window of its own: with another window of the user's open, this one would hand
    // its files over and end.
    const std::string runtime = dir.path + "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);

    Child c = start({root + "/usr/bin/brisktune", file, folder, book, file},
                    {"HOME=" + home, "XDG_CONFIG_HOME=" + home + ".config", "XDG_RUNTIME_DIR=" + runtime,
                     "XDG_DESKTOP_DIR", "QT_QPA_PLATFORM=offscreen", "DISPLAY", "WAYLAND_DISPLAY", "LD_LIBRARY_PATH",
                     "QT_PLUGIN_PATH=" BRISKTUNE_TEST_PLUGIN_DIR, "QT_QPA_GENERIC_PLUGINS=brisktune-list-probe",
                     "BRISKTUNE_LIST_PROBE_FILE=" + listFile},
                    dir.path + "output.txt");
    ASSERT_GT(c.pid, 0);

    // The folder's files come in the file system's order: compare as a set, and count
    // the lines to see that the file named twice is listed once.
    const std::multiset<std::string> expected{file, inFolder, inSubfolder, book};
    std::multiset<std::string> listed;
    for (int waited = 0; waited < 30000 && listed != expected; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!testsupport::fileExists(listFile))
            continue;
        std::istringstream lines(readText(listFile));
        listed.clear();
        for (std::string line; std::getline(lines, line);)
            listed.insert(line);
    }
    EXPECT_EQ(listed, expected) << readText(dir.path + "output.txt");

    ASSERT_EQ(kill(c.pid, SIGTERM), 0);
    ASSERT_TRUE(waitFor(c, 20000)) << "brisktune did not end";
    ASSERT_TRUE(WIFEXITED(c.status)) << "ended by signal " << WTERMSIG(c.status);
    EXPECT_EQ(WEXITSTATUS(c.status), 0) << readText(dir.path + "output.txt");
    EXPECT_EQ(testsupport::readFile(home + ".config/brisktune/settings.dat").size(), 2060u);
    EXPECT_FALSE(testsupport::fileExists(home + "Desktop/BRISKTUNE.desktop"));
}

}  // namespace
