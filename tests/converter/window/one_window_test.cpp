// One window per user: brisktune started while a window of the same user runs hands
// its paths to that window and ends, as real processes (offscreen, each desk with a
// home and a runtime folder of its own); the window probe shows the window's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support/test_support.h"

namespace {

using namespace programtest;
using testsupport::readText;

// One user's session: a home, a runtime folder and a folder of music files.
struct Desk {
    testsupport::TempDir dir;
    RuntimeDir runtime;
    std::string home;
    std::string music;  // ends in '/'

    Desk()
    {
        home = dir.path + "home \xC3\xA4/";
        music = dir.path + "Music \xC3\xB6 'q'/";
        std::filesystem::create_directories(home + "Desktop");
        std::filesystem::create_directories(music);
    }

    // A file (any bytes will do: the list looks at names only), made with its folders.
    std::string file(const std::string& name) const
    {
        const std::string path = music + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testsupport::writeFile(path, {'x'});
        return path;
    }

    Launch launch(std::vector<std::string> args, const std::string& name) const
    {
        Launch l;
        l.args = std::move(args);
        l.set = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + ".config", "XDG_RUNTIME_DIR=" + runtime.path,
                 "QT_QPA_PLATFORM=offscreen"};
        l.unset = {"DISPLAY",
                   "WAYLAND_DISPLAY",
                   "XDG_DESKTOP_DIR",
                   "QT_QPA_GENERIC_PLUGINS",
                   "BRISKTUNE_WINDOW_PROBE_FILE",
                   "BRISKTUNE_WINDOW_PROBE_AWAY"};
        l.err = dir.path + name + ".err";
        return l;
    }

    // A start that is to open the window, seen through the probe.
    Launch window(std::vector<std::string> args, const std::string& name, bool putAway = false) const
    {
        Launch l = launch(std::move(args), name);
        for (const std::string& entry : probeEnvironment(report(name), putAway))
            l.set.push_back(entry);
        return l;
    }

    std::string report(const std::string& name) const { return dir.path + name + ".report"; }
    std::string errors(const std::string& name) const { return readText(dir.path + name + ".err"); }
};

// SIGTERM closes the window in order; its socket goes with it.
void closeWindow(Child& window, const Desk& desk, const std::string& name)
{
    ASSERT_EQ(kill(window.pid, SIGTERM), 0);
    ASSERT_TRUE(waitFor(window, 20000)) << "the window did not end";
    EXPECT_TRUE(endedWith(window, 0)) << desk.errors(name);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(desk.runtime.socket())));
}

TEST(OneWindow, ALaterStartHandsItsPathsToTheOpenWindowAndEnds)
{
    Desk desk;
    Reaper reaper;
    const std::string one = desk.file("one.m4a");
    const std::string two = desk.file("two\nlines 'q' \"x\".AAC");
    const std::string inFolder = desk.file("album \xC3\xA9/03 end.mp4");
    const std::string three = desk.file("three.m4a");

    Child first = start(brisktunePath(), desk.window({one}, "first"));
    reaper.children.push_back(&first);
    const std::vector<std::string> started{one};
    WindowReport shown = waitForReport(desk.report("first"), [&](const WindowReport& r) { return r.rows == started; });
    ASSERT_EQ(shown.rows, started) << desk.errors("first");
    EXPECT_TRUE(isSocket(desk.runtime.socket()));

    // Relative paths are the later start's own folder's; a folder is added with its
    // files, a missing path is named by the window, and a listed one is not listed again.
    Launch later =
        desk.launch({"two\nlines 'q' \"x\".AAC", desk.music + "album \xC3\xA9", "missing.m4a", "one.m4a"}, "later");
    later.folder = desk.music;
    Child second = start(brisktunePath(), later);
    reaper.children.push_back(&second);
    ASSERT_TRUE(waitFor(second, 20000)) << "the later start did not end";
    EXPECT_TRUE(endedWith(second, 0)) << desk.errors("later");
    EXPECT_EQ(desk.errors("later"), "");

    const std::vector<std::string> handed{one, two, inFolder};
    shown = waitForReport(desk.report("first"), [&](const WindowReport& r) { return r.rows == handed; });
    EXPECT_EQ(shown.rows, handed) << desk.errors("first");
    EXPECT_NE(desk.errors("first").find(desk.music + "missing.m4a: no such file or folder"), std::string::npos)
        << desk.errors("first");

    // And again: the list grows by the new file alone.
    Child third = start(brisktunePath(), desk.launch({three, one}, "third"));
    reaper.children.push_back(&third);
    ASSERT_TRUE(waitFor(third, 20000)) << "the third start did not end";
    EXPECT_TRUE(endedWith(third, 0)) << desk.errors("third");
    const std::vector<std::string> all{one, two, inFolder, three};
    shown = waitForReport(desk.report("first"), [&](const WindowReport& r) { return r.rows == all; });
    EXPECT_EQ(shown.rows, all);

    EXPECT_FALSE(ended(first)) << "the window ended";
    closeWindow(first, desk, "first");
}

// A start without paths (the desktop's launcher) brings the window back from the
// task bar and in front of the window that had the keyboard.
TEST(OneWindow, ALaterStartWithoutPathsBringsTheWindowToTheFront)
{
    Desk desk;
    Reaper reaper;
    Child first = start(brisktunePath(), desk.window({}, "first", /*putAway=*/true));
    reaper.children.push_back(&first);
    WindowReport shown = waitForReport(desk.report("first"),
                                       [](const WindowReport& r) { return r.present && r.minimised && !r.active; });
    ASSERT_TRUE(shown.present) << desk.errors("first");
    ASSERT_TRUE(shown.minimised);
    ASSERT_FALSE(shown.active);

    Child later = start(brisktunePath(), desk.launch({}, "later"));
    reaper.children.push_back(&later);
    ASSERT_TRUE(waitFor(later, 20000)) << "the later start did not end";
    EXPECT_TRUE(endedWith(later, 0)) << desk.errors("later");

    shown = waitForReport(desk.report("first"), [](const WindowReport& r) { return !r.minimised && r.active; });
    EXPECT_FALSE(shown.minimised);
    EXPECT_TRUE(shown.active);
    EXPECT_TRUE(shown.rows.empty());
    closeWindow(first, desk, "first");
}

// A window killed without a chance to remove its socket leaves it behind; the next
// start finds nobody serving it, takes it over and opens its own window, to which the
// start after it hands its paths.
TEST(OneWindow, TheSocketOfAKilledWindowDoesNotStopANewOne)
{
    Desk desk;
    Reaper reaper;
    const std::string one = desk.file("one.m4a");
    const std::string two = desk.file("two.mp4");

    Child killed = start(brisktunePath(), desk.window({one}, "killed"));
    reaper.children.push_back(&killed);
    const std::vector<std::string> first{one};
    ASSERT_EQ(waitForReport(desk.report("killed"), [&](const WindowReport& r) { return r.rows == first; }).rows, first)
        << desk.errors("killed");
    ASSERT_EQ(kill(killed.pid, SIGKILL), 0);
    ASSERT_TRUE(waitFor(killed, 20000));
    ASSERT_TRUE(isSocket(desk.runtime.socket())) << "the killed window left no socket to take over";

    Child window = start(brisktunePath(), desk.window({two}, "window"));
    reaper.children.push_back(&window);
    const std::vector<std::string> own{two};
    WindowReport shown = waitForReport(desk.report("window"), [&](const WindowReport& r) { return r.rows == own; });
    ASSERT_EQ(shown.rows, own) << desk.errors("window");
    EXPECT_FALSE(ended(window)) << desk.errors("window");

    Child later = start(brisktunePath(), desk.launch({one}, "later"));
    reaper.children.push_back(&later);
    ASSERT_TRUE(waitFor(later, 20000)) << "the later start did not end";
    EXPECT_TRUE(endedWith(later, 0)) << desk.errors("later");
    const std::vector<std::string> both{two, one};
    shown = waitForReport(desk.report("window"), [&](const WindowReport& r) { return r.rows == both; });
    EXPECT_EQ(shown.rows, both);
    closeWindow(window, desk, "window");
}

// Two starts at the same moment (a file manager opening two files one by one): one of
// them opens the window, the other hands it its file.
TEST(OneWindow, TwoStartsAtOnceMakeOneWindowWithBothFiles)
{
    Desk desk;
    Reaper reaper;
    const std::string one = desk.file("one.m4a");
    const std::string two = desk.file("two.aac");
    Child a = start(brisktunePath(), desk.window({one}, "a"));
    Child b = start(brisktunePath(), desk.window({two}, "b"));
    reaper.children = {&a, &b};

    for (int waited = 0; waited < 20000 && !ended(a) && !ended(b); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(ended(a) != ended(b)) << "not exactly one of the two starts ended\n"
                                      << desk.errors("a") << desk.errors("b");
    Child& handed = ended(a) ? a : b;
    Child& window = ended(a) ? b : a;
    const std::string windowName = ended(a) ? "b" : "a";
    EXPECT_TRUE(endedWith(handed, 0)) << desk.errors(windowName == "a" ? "b" : "a");

    // Its own file first, then the one handed over.
    const std::vector<std::string> expected =
        windowName == "a" ? std::vector<std::string>{one, two} : std::vector<std::string>{two, one};
    const WindowReport shown =
        waitForReport(desk.report(windowName), [&](const WindowReport& r) { return r.rows == expected; });
    EXPECT_EQ(shown.rows, expected) << desk.errors(windowName);
    closeWindow(window, desk, windowName);
}

}  // namespace
