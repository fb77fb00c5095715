// Paths handed over by a later start reach the window's list through the main loop:
// never into a command under way (here the Remove question, whose nested loop takes
// the hand-over), but as soon as that command has ended.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "program_runner.h"
#include "window_session.h"

namespace {

using namespace windowtest;

// Sets an environment variable for the scope, and puts the old value back.
struct ScopedEnv {
    std::string name;
    bool had;
    std::string old;
    ScopedEnv(const char* n, const std::string& value) : name(n), had(std::getenv(n) != nullptr)
    {
        if (had)
            old = std::getenv(n);
        setenv(n, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

TEST(HandOver, PathsHandedOverDuringACommandAreListedWhenItEnds)
{
    Session s;
    programtest::RuntimeDir runtime;
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path);
    ASSERT_TRUE(s.start());
    int status = -1;
    ASSERT_FALSE(HandOverToRunningWindow(nullptr, 0, status)) << "no window listened yet";
    ASSERT_NE(app().instanceChannel, nullptr);
    EXPECT_TRUE(programtest::isSocket(runtime.socket()));

    const std::string music = s.dir.path + "Music \xC3\xB6/";
    makeFolder(music);
    const std::string listed = music + "listed.m4a";
    const std::string handed = music + "handed\nover.aac";
    testsupport::writeFile(listed, {'x'});
    testsupport::writeFile(handed, {'x'});
    dropOnList({listed});
    ASSERT_EQ(paths(), std::vector<std::string>{listed});

    // Remove asks first; while it asks, a later start hands a file over. The answer
    // (No) ends the command, and the main loop lists the file.
    QThread* later = nullptr;
    bool laterDone = false;
    int laterStatus = -1;
    std::vector<std::string> listWhileAsking;
    bool asked = false;
    QElapsedTimer clock;
    clock.start();
    QTimer steps;
    steps.setInterval(10);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible() && !later) {
            asked = true;
            later = QThread::create([&] {
                const char* path = handed.c_str();
                int code = -1;
                laterDone = HandOverToRunningWindow(&path, 1, code);
                laterStatus = code;
            });
            later->start();
        } else if (box && box->isVisible() && later && later->isFinished()) {
            listWhileAsking = paths();
            box->button(QMessageBox::No)->click();
        } else if (!box && (rows() == 2 || clock.elapsed() > 20000)) {
            platform::postQuit(0);
        }
    });
    steps.start();
    QTimer::singleShot(0, [] { click(kIdRemove); });
    EXPECT_EQ(RunMainLoop(), 0);
    steps.stop();
    ASSERT_NE(later, nullptr) << "Remove did not ask";
    later->wait();
    delete later;

    EXPECT_TRUE(asked);
    EXPECT_TRUE(laterDone);
    EXPECT_EQ(laterStatus, 0);
    EXPECT_EQ(listWhileAsking, std::vector<std::string>{listed});
    EXPECT_EQ(paths(), (std::vector<std::string>{listed, handed}));
    platform::clearQuitRequest();
}

}  // namespace
