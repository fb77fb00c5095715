// The brisktune program itself, run as a child process: offscreen, on a private X
// server, or with no window system at all.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "program_runner.h"
#include "support/test_support.h"

namespace {

struct Child {
    pid_t pid = -1;
    int status = -1;
};

// Where the program shows its window: offscreen, on an X display (":N"), or nowhere.
struct Screen {
    enum Kind { Offscreen, XDisplay, None } kind = Offscreen;
    std::string display;
};

// Starts `program` (the built brisktune unless given) in a private home, offscreen
// unless told otherwise; its standard error goes to `errorFile` when one is named.
Child startBrisktune(const std::string& home, std::string program = {}, const std::string& errorFile = {},
                     const Screen& screen = {}, bool keepLibraryPath = false, bool hangupIgnored = false)
{
    // A copy elsewhere must find its libraries beside itself alone (unless the test is
    // about something else: a sanitized program finds them through LD_LIBRARY_PATH only).
    const bool copied = !program.empty() && !keepLibraryPath;
    if (program.empty())
        program = std::string(BRISKTUNE_BIN_DIR) + "/brisktune";
    // A runtime folder of this test process's own: a window of another test, or of
    // the user, must not take this one's place.
    static const programtest::RuntimeDir runtime;
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + ".config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (screen.kind == Screen::Offscreen)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        else if (screen.kind == Screen::XDisplay)
            setenv("DISPLAY", screen.display.c_str(), 1);
        if (copied)
            unsetenv("LD_LIBRARY_PATH");
        // Set either way: the test itself may run under nohup, which ignores SIGHUP.
        if (signal(SIGHUP, hangupIgnored ? SIG_IGN : SIG_DFL) == SIG_ERR)
            _exit(126);
        if (!errorFile.empty()) {
            int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0)
                _exit(126);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return c;
}

bool waitFor(Child& c, int limitMs)
{
    for (int waited = 0; waited < limitMs; waited += 20) {
        pid_t done = waitpid(c.pid, &c.status, WNOHANG);
        if (done == c.pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &c.status, 0);
    return false;
}

using testsupport::readText;

// A private X server (Xvfb) on a free display, for as long as the object lives.
struct XServer {
    pid_t pid = -1;
    std::string display;  // ":N", empty when none could be started

    XServer()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            // -displayfd: Xvfb picks a free display and writes its number there.
            const int fd = dup(report[1]);
            const int devNull = open("/dev/null", O_WRONLY);
            if (fd < 0 || devNull < 0 || dup2(devNull, 1) < 0 || dup2(devNull, 2) < 0)
                _exit(126);
            const std::string number = std::to_string(fd);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", number.c_str(), "-nolisten", "tcp", "-screen", "0",
                  "800x600x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(report[1]);
        std::string digits;
        pollfd wait{report[0], POLLIN, 0};
        char ch = 0;
        while (pid > 0 && poll(&wait, 1, 10000) == 1 && read(report[0], &ch, 1) == 1 && ch != '\n')
            digits += ch;
        close(report[0]);
        if (!digits.empty())
            display = ":" + digits;
    }
    ~XServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Asks brisktune to end with `signalNumber` once its window is up, and checks that it
// closed in order: exit status 0 and the settings saved.
void expectOrderlyEndOnSignal(int signalNumber, const Screen& screen)
{
    testsupport::TempDir dir;
    const std::string home = dir.path + "home \xC3\xA4 'q'/";
    std::filesystem::create_directories(home + "Desktop");
    Child c = startBrisktune(home, {}, dir.path + "stderr.txt", screen);
    ASSERT_GT(c.pid, 0);
    // The desktop entry of a first start is the last step before the main loop.
    const std::string entry = home + "Desktop/BRISKTUNE.desktop";
    for (int i = 0; i < 500 && !testsupport::fileExists(entry); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(testsupport::fileExists(entry)) << readText(dir.path + "stderr.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(kill(c.pid, signalNumber), 0);
    ASSERT_TRUE(waitFor(c, 10000)) << "brisktune did not end";
    ASSERT_TRUE(WIFEXITED(c.status)) << "ended by signal " << WTERMSIG(c.status);
    EXPECT_EQ(WEXITSTATUS(c.status), 0);
    EXPECT_EQ(testsupport::readFile(home + ".config/brisktune/settings.dat").size(), 2060u);
}

TEST(BrisktuneProgram, SigtermSigintAndSighupCloseTheWindowAsTheCloseBoxDoes)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        expectOrderlyEndOnSignal(signalNumber, Screen{});
    }
}

// A signal's bit in the masks of /proc/<pid>/status ("SigBlk", "SigIgn").
bool hasSignal(const std::string& statusFile, const std::string& key, int signalNumber)
{
    const std::string text = readText(statusFile);
    const size_t at = text.find("\n" + key + ":");
    if (at == std::string::npos)
        return false;
    const unsigned long long mask = std::stoull(text.substr(at + key.size() + 2), nullptr, 16);
    return (mask >> (signalNumber - 1)) & 1u;
}

// Started under nohup, the window leaves SIGHUP ignored (no thread blocks it, so it is
// discarded as it arrives) while SIGTERM still closes it in order; started normally,
// every thread blocks SIGHUP for the watch.
TEST(BrisktuneProgram, SighupIsLeftIgnoredWhenItWasIgnoredAtStart)
{
    for (bool hangupIgnored : {false, true}) {
        SCOPED_TRACE(hangupIgnored ? "SIGHUP ignored at start" : "SIGHUP default at start");
        testsupport::TempDir dir;
        const std::string home = dir.path + "home/";
        std::filesystem::create_directories(home + "Desktop");
        Child c = startBrisktune(home, {}, dir.path + "stderr.txt", Screen{}, false, hangupIgnored);
        ASSERT_GT(c.pid, 0);
        const std::string entry = home + "Desktop/BRISKTUNE.desktop";
        for (int i = 0; i < 500 && !testsupport::fileExists(entry); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(testsupport::fileExists(entry)) << readText(dir.path + "stderr.txt");

        const std::string proc = "/proc/" + std::to_string(c.pid);
        EXPECT_EQ(hasSignal(proc + "/status", "SigIgn", SIGHUP), hangupIgnored);
        int threads = 0;
        for (const auto& task : std::filesystem::directory_iterator(proc + "/task")) {
            const std::string status = task.path().string() + "/status";
            EXPECT_TRUE(hasSignal(status, "SigBlk", SIGTERM)) << status;
            // Threads that libraries start may block every signal (GLib's do), which
            // cannot keep an ignored signal; the program's own thread must not block it.
            // It may for a moment: a library starting a thread blocks every signal in
            // the starting thread while it does, so that one is looked at again.
            const bool ownThread = task.path().filename() == std::to_string(c.pid);
            if (!hangupIgnored) {
                EXPECT_TRUE(hasSignal(status, "SigBlk", SIGHUP)) << status;
            } else if (ownThread) {
                bool blocked = hasSignal(status, "SigBlk", SIGHUP);
                for (int i = 0; i < 250 && blocked; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    blocked = hasSignal(status, "SigBlk", SIGHUP);
                }
                EXPECT_FALSE(blocked) << status;
            }
            ++threads;
        }
        EXPECT_GE(threads, 1);

        ASSERT_EQ(kill(c.pid, SIGHUP), 0);
        if (hangupIgnored) {
            ASSERT_EQ(kill(c.pid, SIGTERM), 0);
        }
        ASSERT_TRUE(waitFor(c, 10000)) << "brisktune did not end";
        ASSERT_TRUE(WIFEXITED(c.status)) << "ended by signal " << WTERMSIG(c.status);
        EXPECT_EQ(WEXITSTATUS(c.status), 0);
        EXPECT_EQ(testsupport::readFile(home + ".config/brisktune/settings.dat").size(), 2060u);
    }
}

// On a real X display Qt runs threads of its own (the X event reader): a signal must
// not reach one of them and end the program before it has saved anything.
TEST(BrisktuneProgram, OnARealDisplaySignalsStillCloseInOrder)
{
    XServer x;
    if (x.display.empty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh --tests installs it)";
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        expectOrderlyEndOnSignal(signalNumber, Screen{Screen::XDisplay, x.display});
    }
}

// True once `pid` blocks SIGTERM (its main thread's mask in /proc): from then on a
// SIGTERM waits for the program's own watch instead of ending it on the spot.
bool holdsSigterm(pid_t pid)
{
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// A program installed as the package installs it, <prefix>/lib/brisktune/ with the
// menu entry in <prefix>/share/applications/, is in the desktop's menu: its first
// start writes no desktop shortcut. The same program without the menu entry does.
TEST(BrisktuneProgram, BesideThePackagesMenuEntryTheFirstStartWritesNoDesktopShortcut)
{
    for (bool menuEntry : {true, false}) {
        SCOPED_TRACE(menuEntry ? "with the menu entry" : "without it");
        testsupport::TempDir dir;
        const std::string prefix = dir.path + "usr \xC3\xA9/";
        const std::string folder = prefix + "lib/brisktune/";
        std::filesystem::create_directories(folder);
        for (const char* name : {"brisktune", "tonekit.so"})
            std::filesystem::copy_file(std::string(BRISKTUNE_BIN_DIR) + "/" + name, folder + name);
        if (menuEntry) {
            std::filesystem::create_directories(prefix + "share/applications");
            testsupport::writeFile(prefix + "share/applications/" BRISKTUNE_DESKTOP_ENTRY, {'x'});
        }
        const std::string home = dir.path + "home/";
        std::filesystem::create_directories(home + "Desktop");
        Child c = startBrisktune(home, folder + "brisktune", dir.path + "stderr.txt", Screen{}, true);
        ASSERT_GT(c.pid, 0);
        for (int i = 0; i < 500 && !holdsSigterm(c.pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The watch starts after the start-up, shortcut included, so the signal is
        // taken when the shortcut has been written or not.
        ASSERT_EQ(kill(c.pid, SIGTERM), 0);
        ASSERT_TRUE(waitFor(c, 20000)) << "brisktune did not end";
        ASSERT_TRUE(WIFEXITED(c.status)) << "ended by signal " << WTERMSIG(c.status);
        EXPECT_EQ(WEXITSTATUS(c.status), 0) << readText(dir.path + "stderr.txt");
        EXPECT_EQ(testsupport::readFile(home + ".config/brisktune/settings.dat").size(), 2060u);
        EXPECT_EQ(testsupport::fileExists(home + "Desktop/BRISKTUNE.desktop"), !menuEntry);
    }
}

// Without a window system the window could be neither seen nor closed: the program
// says so and ends with 1 instead of running invisibly or aborting inside Qt.
TEST(BrisktuneProgram, WithoutAReachableDisplayItSaysSoAndEndsWithStatus1)
{
    struct Case {
        const char* what;
        Screen screen;
        const char* message;
    };
    const Case cases[] = {
        {"no display named", Screen{Screen::None, ""}, "brisktune: no window system to show the window on"},
        {"a display nobody serves", Screen{Screen::XDisplay, ":9998"}, "Brisktune: cannot reach the display :9998"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        testsupport::TempDir dir;
        const std::string home = dir.path + "home/";
        std::filesystem::create_directories(home + "Desktop");
        Child c = startBrisktune(home, {}, dir.path + "stderr.txt", k.screen);
        ASSERT_GT(c.pid, 0);
        ASSERT_TRUE(waitFor(c, 20000)) << "brisktune did not end";
        ASSERT_TRUE(WIFEXITED(c.status)) << "ended by signal " << WTERMSIG(c.status);
        EXPECT_EQ(WEXITSTATUS(c.status), 1);
        EXPECT_NE(readText(dir.path + "stderr.txt").find(k.message), std::string::npos)
            << readText(dir.path + "stderr.txt");
        EXPECT_FALSE(testsupport::fileExists(home + "Desktop/BRISKTUNE.desktop"));
    }
}

// Offscreen nobody can answer a message box, so a program that cannot bind its
// library must say so on standard error and end rather than wait for ever.
TEST(BrisktuneProgram, WithoutAUsableTonekitItSaysSoAndEndsWithStatus1)
{
    struct Case {
        const char* what;
        const char* library;  // what is put next to the program as tonekit.so
    };
    const Case cases[] = {
        {"no tonekit.so", nullptr},
        {"random bytes", "bytes"},
        {"a library without the bound names", "lame_enc.so"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        testsupport::TempDir dir;
        const std::string folder = dir.path + "prog \xC3\xA9/";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(BRISKTUNE_BIN_DIR) + "/brisktune", folder + "brisktune");
        if (k.library && std::string(k.library) == "bytes")
            testsupport::writeFile(folder + "tonekit.so", {0x7f, 'E', 'L', 'F', 0, 1, 2, 3, 4, 5});
        else if (k.library)
            std::filesystem::copy_file(std::string(BRISKTUNE_BIN_DIR) + "/" + k.library, folder + "tonekit.so");
        const std::string home = dir.path + "home/";
        std::filesystem::create_directories(home + "Desktop");
        Child c = startBrisktune(home, folder + "brisktune", dir.path + "stderr.txt");
        ASSERT_GT(c.pid, 0);
        ASSERT_TRUE(waitFor(c, 20000)) << "brisktune waited for an answer nobody can give";
        ASSERT_TRUE(WIFEXITED(c.status)) << "ended by a signal";
        EXPECT_EQ(WEXITSTATUS(c.status), 1);
        const std::string errors = readText(dir.path + "stderr.txt");
        EXPECT_NE(errors.find("ERROR: tonekit.so Missing or Corrupted"), std::string::npos) << errors;
        // Nothing of a running program was made: no settings, no desktop entry.
        EXPECT_FALSE(testsupport::fileExists(home + ".config/brisktune/settings.dat"));
        EXPECT_FALSE(testsupport::fileExists(home + "Desktop/BRISKTUNE.desktop"));
    }
}

}  // namespace
