// The desktop's notification and the taskbar entry's progress, checked on a private
// session bus against a listener that plays the desktop; and nothing at all, without a
// word or a wait, where the session has no bus or no notification service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_notify.h"
#include "session_bus.h"
#include "support/test_support.h"

namespace {

using bustest::DesktopListener;
using bustest::PrivateBus;
using bustest::ScopedEnv;
using bustest::waitUntil;

constexpr const char* kDesktopId = "org.brisktune.Brisktune.desktop";

// Everything Qt reports (warnings and worse, from any thread: Qt D-Bus has its own)
// while it lives.
struct QtMessages {
    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& said()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    QtMessageHandler previous;
    QtMessages()
    {
        std::lock_guard<std::mutex> hold(lock());
        said().clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg) {
                std::lock_guard<std::mutex> hold(lock());
                said().push_back(text.toStdString());
            }
        });
    }
    ~QtMessages() { qInstallMessageHandler(previous); }
    std::vector<std::string> seen() const
    {
        std::lock_guard<std::mutex> hold(lock());
        return said();
    }
};

WindowHandle handleOf(QWidget* widget)
{
    return reinterpret_cast<WindowHandle>(widget);
}

TEST(DesktopNotify, TheNotificationReachesTheDesktopsServiceAsOneNotifyCall)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address);
    DesktopListener desktop(bus.address, true);
    ASSERT_TRUE(desktop.ready());

    const std::string text = "Brisktune: 298 converted, 2 failed \xE2\x80\x94 M\xC3\xBCller";
    platform::notifyDesktop("Brisktune", "brisktune", kDesktopId, text.c_str());
    ASSERT_TRUE(waitUntil([&] { return !desktop.notices.empty(); }));
    const bustest::Notice& n = desktop.notices[0];
    EXPECT_EQ(n.signature, "susssasa{sv}i");
    EXPECT_EQ(n.appName, "Brisktune");
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.icon, "brisktune");
    EXPECT_EQ(n.summary.toStdString(), text);
    EXPECT_EQ(n.body, "");
    EXPECT_TRUE(n.actions.isEmpty());
    EXPECT_EQ(n.hints.value("desktop-entry").toString(), "org.brisktune.Brisktune");
    EXPECT_EQ(n.timeout, -1);

    // A later message from the program arrives after every earlier one: one call it was.
    platform::hideLauncherProgress(kDesktopId);
    ASSERT_TRUE(waitUntil([&] { return !desktop.updates.empty(); }));
    EXPECT_EQ(desktop.notices.size(), 1u);
}

TEST(DesktopNotify, TheTaskbarEntryGetsTheProgressAndLosesIt)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address);
    DesktopListener dock(bus.address, false);
    ASSERT_TRUE(dock.ready());

    platform::showLauncherProgress(kDesktopId, 0.0);
    platform::showLauncherProgress(kDesktopId, 0.375);
    platform::showLauncherProgress(kDesktopId, 1.5);  // never beyond the whole
    platform::showLauncherProgress(kDesktopId, -0.5);
    platform::hideLauncherProgress(kDesktopId);
    ASSERT_TRUE(waitUntil([&] { return dock.updates.size() >= 5; }));
    ASSERT_EQ(dock.updates.size(), 5u);

    struct Expected {
        bool hasProgress;
        double progress;
        bool visible;
    };
    const Expected expected[] = {
        {true, 0.0, true}, {true, 0.375, true}, {true, 1.0, true}, {true, 0.0, true}, {false, 0.0, false}};
    for (size_t i = 0; i < dock.updates.size(); ++i) {
        SCOPED_TRACE(i);
        const bustest::LauncherUpdate& u = dock.updates[i];
        EXPECT_EQ(u.appUri, "application://org.brisktune.Brisktune.desktop");
        EXPECT_TRUE(u.path.startsWith("/com/canonical/unity/launcherentry/")) << u.path.toStdString();
        ASSERT_TRUE(u.properties.contains("progress-visible"));
        EXPECT_EQ(u.properties.value("progress-visible").metaType().id(), QMetaType::Bool);
        EXPECT_EQ(u.properties.value("progress-visible").toBool(), expected[i].visible);
        ASSERT_EQ(u.properties.contains("progress"), expected[i].hasProgress);
        if (expected[i].hasProgress) {
            EXPECT_EQ(u.properties.value("progress").metaType().id(), QMetaType::Double);
            EXPECT_DOUBLE_EQ(u.properties.value("progress").toDouble(), expected[i].progress);
        }
    }
}

// Without a session bus, or with one that nobody on it answers, the program goes on at
// once and nothing is said about it.
TEST(DesktopNotify, NoBusOrNoServiceIsNothingWithoutAWordOrAWait)
{
    testsupport::TempDir runtime;  // an XDG_RUNTIME_DIR without a bus socket
    PrivateBus quietBus;           // a bus where no notification service runs
    ASSERT_FALSE(quietBus.address.empty());
    struct Case {
        const char* what;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"no bus named, none in the runtime folder", std::nullopt},
        {"a named bus that is not there", "unix:path=" + bustest::escapeAddressValue(runtime.path + "gone")},
        {"a bus with no notification service", quietBus.address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", c.address);
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path);
        QtMessages messages;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 20; ++i) {
            platform::notifyDesktop("Brisktune", "brisktune", kDesktopId, "Brisktune: 2 converted, 0 failed");
            platform::showLauncherProgress(kDesktopId, i / 20.0);
        }
        platform::hideLauncherProgress(kDesktopId);
        // Not one answer is waited for (a wait would take the bus's 25 s call timeout
        // when a service hangs); a generous bound for a shared machine.
        EXPECT_LT(clock.elapsed(), 2000);
        if (c.address == quietBus.address) {
            // The bus works (it carries the signals); the refused calls' answers went
            // back to the program, which drops them without a word.
            DesktopListener dock(quietBus.address, false);
            ASSERT_TRUE(dock.ready());
            platform::hideLauncherProgress(kDesktopId);
            ASSERT_TRUE(waitUntil([&] { return !dock.updates.empty(); }));
        }
        QCoreApplication::processEvents();
        const std::vector<std::string> said = messages.seen();
        EXPECT_TRUE(said.empty()) << said.front();
    }
}

// A session started without the variable still has its bus in $XDG_RUNTIME_DIR/bus
// (systemd's user session puts it there); a folder name needing escapes is no problem.
TEST(DesktopNotify, TheUsersBusInTheRuntimeFolderServesWhenNoneIsNamed)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "run \xC3\xA4 %-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string runtime = pattern;
    {
        PrivateBus bus(runtime + "/bus");
        ASSERT_FALSE(bus.address.empty());
        ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime);
        DesktopListener desktop(bus.address, true);
        ASSERT_TRUE(desktop.ready());
        platform::notifyDesktop("Brisktune", "brisktune", kDesktopId, "Brisktune: 5 converted, 0 failed");
        ASSERT_TRUE(waitUntil([&] { return !desktop.notices.empty(); }));
        EXPECT_EQ(desktop.notices[0].summary, "Brisktune: 5 converted, 0 failed");
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
}

TEST(DesktopNotify, TheActiveWindowIsTheOneTheUserWorksIn)
{
    EXPECT_FALSE(platform::isActiveWindow(nullptr));
    QWidget window;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return platform::isActiveWindow(handleOf(&window)); }, 5000));

    // Another program's window comes to the front.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return !platform::isActiveWindow(handleOf(&window)); }, 5000));
    EXPECT_TRUE(platform::isActiveWindow(handleOf(&other)));

    window.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return platform::isActiveWindow(handleOf(&window)); }, 5000));
    window.showMinimized();
    EXPECT_TRUE(waitUntil([&] { return !platform::isActiveWindow(handleOf(&window)); }, 5000));
}

}  // namespace
