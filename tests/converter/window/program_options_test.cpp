// brisktune --help and --version: printed to standard output with no window system at
// all (no DISPLAY, no WAYLAND_DISPLAY, no offscreen platform), as a real process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conversion/file_paths.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace {

using namespace programtest;
using testsupport::readText;

TEST(BrisktuneOptions, HelpAndVersionPrintAndEndWithoutAWindowSystem)
{
    const std::string usage = "Usage: brisktune [FILE|FOLDER]...\n";
    const std::string version = "brisktune " BRISKTUNE_VERSION "\n";
    struct Case {
        std::vector<std::string> args;
        std::string printed;  // what standard output starts with ("" for nothing)
        bool whole;           // and all it holds
        int status;
        std::string error;  // a part of standard error ("" for none at all)
    };
    const Case cases[] = {
        {{"--help"}, usage, false, 0, ""},
        {{"-h"}, usage, false, 0, ""},
        {{"--version"}, version, true, 0, ""},
        {{"song.m4a", "--version"}, version, true, 0, ""},
        {{"--version", "--help"}, usage, false, 0, ""},
        // After "--" they are paths, which want the window.
        {{"--", "--version"}, "", true, 1, "brisktune: no window system to show the window on"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.front() + (k.args.size() > 1 ? " " + k.args[1] : ""));
        testsupport::TempDir dir;
        RuntimeDir runtime;
        const std::string home = dir.path + "home/";
        std::filesystem::create_directories(home + "Desktop");
        Launch launch;
        launch.args = k.args;
        launch.set = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + ".config", "XDG_RUNTIME_DIR=" + runtime.path};
        launch.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        launch.out = dir.path + "out.txt";
        launch.err = dir.path + "err.txt";
        Child c = start(brisktunePath(), launch);
        ASSERT_GT(c.pid, 0);
        ASSERT_TRUE(waitFor(c, 20000)) << "brisktune did not end";
        EXPECT_TRUE(endedWith(c, k.status)) << readText(dir.path + "err.txt");
        const std::string out = readText(dir.path + "out.txt");
        const std::string err = readText(dir.path + "err.txt");
        if (k.whole)
            EXPECT_EQ(out, k.printed);
        else
            EXPECT_EQ(out.substr(0, k.printed.size()), k.printed) << out;
        if (k.error.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_NE(err.find(k.error), std::string::npos) << err;
        // Nothing of a window was made: no settings, no desktop entry, no socket.
        EXPECT_FALSE(testsupport::fileExists(home + ".config/brisktune/settings.dat"));
        EXPECT_FALSE(testsupport::fileExists(home + "Desktop/BRISKTUNE.desktop"));
        EXPECT_FALSE(std::filesystem::exists(runtime.path + "brisktune"));
    }
}

// The help names every option it has, the hand-over and every extension of the files
// the list takes, in lines a terminal shows.
TEST(BrisktuneOptions, TheHelpNamesTheOptionsAndTheHandOver)
{
    testsupport::TempDir dir;
    Launch launch;
    launch.args = {"--help"};
    launch.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    launch.out = dir.path + "out.txt";
    Child c = start(brisktunePath(), launch);
    ASSERT_TRUE(waitFor(c, 20000));
    ASSERT_TRUE(endedWith(c, 0));
    const std::string help = readText(dir.path + "out.txt");
    for (const char* part : {"-h, --help", "--version", "FILE", "FOLDER", "open already", "Exit status"})
        EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
    for (const char* extension : kAudioExtensions)
        EXPECT_NE(help.find(extension), std::string::npos) << extension << "\n" << help;
    size_t lineStart = 0;
    for (size_t end = help.find('\n'); end != std::string::npos; end = help.find('\n', lineStart)) {
        EXPECT_LE(end - lineStart, 80u) << help.substr(lineStart, end - lineStart);
        lineStart = end + 1;
    }
    EXPECT_EQ(lineStart, help.size()) << "the help does not end with a newline";
}

}  // namespace
