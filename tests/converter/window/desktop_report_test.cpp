// What the desktop learns of a batch, on a private session bus with a listener that
// plays the desktop: the taskbar entry's progress rising to the whole and taken off at
// the end, and one notification with the batch's counts when several files were
// converted while the user worked in another window.
#include "window_session.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/desktop_notify.h"
#include "session_bus.h"

namespace windowtest {
namespace {

struct BatchCase {
    const char* what;
    std::vector<int> ticked;            // rows of the list the batch converts
    bool windowActive;                  // the user works in the window
    int stopWhenPreparing;              // Stop as this row is taken up; -1: no stop
    std::optional<std::string> notice;  // the notification's text; none expected
};

bool visibleIn(const bustest::LauncherUpdate& u)
{
    return u.properties.value("progress-visible").toBool();
}

TEST(BrisktuneDesktop, TheTaskbarFollowsEveryBatchAndTheUserElsewhereIsToldOfTheEnd)
{
    Session s;
    const std::string in = s.home + "In \xC3\xA4 'q'/";
    const std::string out = s.home + "Out \"mp3\"/";
    makeFolder(out);
    const std::vector<std::string> files = {
        copyFixture("tone-44100-stereo.m4a", in, "one.m4a"),
        copyFixture("random-bytes.m4a", in, "noise.m4a"),  // fails: not a media file
        copyFixture("tone-48000-stereo.m4a", in, "two.m4a"),
        copyFixture("tone-22050-mono.aac", in, "three.aac"),
    };
    bustest::PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    bustest::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address);
    bustest::DesktopListener desktop(bus.address, true);
    ASSERT_TRUE(desktop.ready());

    ASSERT_TRUE(s.start());
    std::memset(app().settings.outputFolder, 0, kPathBytes);
    std::strcpy(app().settings.outputFolder, out.c_str());
    ApplySettings();
    dropOnList(files);
    ASSERT_EQ(rows(), 4);
    auto* mainWindow = reinterpret_cast<QWidget*>(app().mainWindow);
    QWidget otherProgram;  // the window the user went to
    otherProgram.resize(300, 200);

    // The stop comes last: Convert takes no click for a moment after a Stop.
    const BatchCase cases[] = {
        {"four files, the user elsewhere", {0, 1, 2, 3}, false, -1, "Brisktune: 3 converted, 1 failed"},
        {"one file, the user elsewhere", {2}, false, -1, std::nullopt},
        {"four files, the user watching", {0, 1, 2, 3}, true, -1, std::nullopt},
        {"four files stopped, the user elsewhere",
         {0, 1, 2, 3},
         false,
         2,
         "Brisktune: 1 converted, 1 failed, 2 stopped"},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        platform::setListRowTicked(control(kIdFileList), -1, false);
        for (int row : c.ticked)
            platform::setListRowTicked(control(kIdFileList), row, true);
        if (c.windowActive) {
            mainWindow->activateWindow();
        } else {
            otherProgram.show();
            otherProgram.activateWindow();
        }
        ASSERT_TRUE(
            bustest::waitUntil([&] { return platform::isActiveWindow(app().mainWindow) == c.windowActive; }, 5000));

        const size_t noticesBefore = desktop.notices.size();
        const size_t updatesBefore = desktop.updates.size();
        bool stopped = false;
        EveryPump stopper([&] {
            if (c.stopWhenPreparing >= 0 && !stopped && app().jobRunning &&
                app().currentRow == static_cast<uint32_t>(c.stopWhenPreparing) &&
                cell(c.stopWhenPreparing, 2) == "preparing ...") {
                stopped = true;
                click(kIdConvert);
            }
        });
        click(kIdConvert);
        ASSERT_EQ(app().jobRunning, 0u);
        EXPECT_EQ(stopped, c.stopWhenPreparing >= 0);
        EXPECT_EQ(platform::isActiveWindow(app().mainWindow), c.windowActive) << "the batch left the focus alone";

        // The batch's last word to the desktop takes the progress off; the notification,
        // if any, went before it.
        ASSERT_TRUE(bustest::waitUntil(
            [&] { return desktop.updates.size() > updatesBefore && !visibleIn(desktop.updates.back()); }));
        std::vector<double> shown;
        for (size_t i = updatesBefore; i < desktop.updates.size(); ++i) {
            const bustest::LauncherUpdate& u = desktop.updates[i];
            EXPECT_EQ(u.appUri, "application://" BRISKTUNE_DESKTOP_ENTRY);
            if (i + 1 == desktop.updates.size())
                break;
            EXPECT_TRUE(visibleIn(u)) << i;
            ASSERT_TRUE(u.properties.contains("progress")) << i;
            shown.push_back(u.properties.value("progress").toDouble());
        }
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), 0.0) << "the bar appears as the batch starts";
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_GT(shown[i], shown[i - 1]) << "sent only when the batch's percentage moves up";
        if (c.stopWhenPreparing < 0) {
            EXPECT_EQ(shown.back(), 1.0);
            // Every row's end is a whole percentage the batch passes through.
            const int n = static_cast<int>(c.ticked.size());
            for (int k = 1; k <= n; ++k)
                EXPECT_NE(std::find(shown.begin(), shown.end(), (100 * k / n) / 100.0), shown.end()) << k;
        } else {
            // Stopped as the third of four rows was taken up: two rows' worth, no more.
            EXPECT_EQ(shown.back(), 0.5);
        }
        EXPECT_LE(shown.size(), 102u) << "at most one update per percent";

        ASSERT_EQ(desktop.notices.size() - noticesBefore, c.notice ? 1u : 0u);
        if (c.notice) {
            const bustest::Notice& n = desktop.notices.back();
            EXPECT_EQ(n.summary.toStdString(), *c.notice);
            EXPECT_EQ(n.appName, "Brisktune");
            EXPECT_EQ(n.icon, "brisktune");
            EXPECT_EQ(n.hints.value("desktop-entry").toString() + ".desktop", BRISKTUNE_DESKTOP_ENTRY);
        }
    }
    EXPECT_EQ(cell(0, 2), "Complete");
    EXPECT_EQ(cell(1, 2), "Failed");
    EXPECT_EQ(cell(2, 2), "0 %");
    s.closeAndEnd();
}

}  // namespace
}  // namespace windowtest
