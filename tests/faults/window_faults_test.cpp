// Faults around the brisktune window, run as a real process offscreen: what lies in its
// settings folder must never keep the window from appearing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::readText;

namespace {

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// What a test of a settings file finds saved at its name after the close.
using SavedCheck = std::function<void(const std::string& saved, const std::string& home)>;

// Starts the window with a FIFO at `name` in its settings folder; it must appear, say
// what it passed over, and close in order on SIGTERM, saving a regular file there that
// `savedDefaults` checks.
void expectWindowDespiteFifoAt(const std::string& name, const SavedCheck& savedDefaults)
{
    testsupport::TempDir dir;
    const programtest::RuntimeDir runtime;
    const std::string home = dir.path + "home \xC3\xA4/";
    const std::string fifo = home + ".config/brisktune/" + name;
    fs::create_directories(home + ".config/brisktune");
    fs::create_directories(home + "Desktop");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string report = dir.path + "window";
    programtest::Launch launch;
    launch.set = programtest::probeEnvironment(report);
    for (const std::string& entry :
         {"HOME=" + home, "XDG_CONFIG_HOME=" + home + ".config", "XDG_RUNTIME_DIR=" + runtime.path,
          std::string("QT_QPA_PLATFORM=offscreen"), "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.path + "no-bus"})
        launch.set.push_back(entry);
    launch.unset = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DESKTOP_DIR"};
    launch.err = dir.path + "stderr.txt";
    programtest::Child window = programtest::start(programtest::brisktunePath(), launch);
    programtest::Reaper reaper{{&window}};
    ASSERT_GT(window.pid, 0);

    const programtest::WindowReport shown =
        programtest::waitForReport(report, [](const programtest::WindowReport& r) { return r.present; });
    ASSERT_TRUE(shown.present) << "no window: " << readText(launch.err);
    EXPECT_NE(readText(launch.err).find(fifo + " is not a regular file"), std::string::npos) << readText(launch.err);
    ASSERT_EQ(kill(window.pid, SIGTERM), 0);
    ASSERT_TRUE(programtest::waitFor(window, 10000)) << "the window did not close";
    EXPECT_TRUE(programtest::endedWith(window, 0)) << readText(launch.err);
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the close saves a regular file in the FIFO's place";
    savedDefaults(fifo, home);
}

// A FIFO in place of the settings record or the options file is not read (a read
// would wait for a writer that never comes): the window appears with the defaults,
// and its close saves them.
TEST(WindowFaults, AFifoInPlaceOfASettingsFileLeavesTheWindowToItsDefaults)
{
    struct Case {
        const char* name;
        SavedCheck savedDefaults;
    } cases[] = {
        {"settings.dat",
         [](const std::string& saved, const std::string& home) {
             const std::vector<uint8_t> record = testsupport::readFile(saved);
             ASSERT_EQ(record.size(), 2060u);
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), home);
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 1024)), home);
             EXPECT_EQ(u32At(record, 2048), 1u) << "the default quality";
         }},
        {"options.conf", [](const std::string& saved,
                            const std::string&) { EXPECT_EQ(readText(saved), "split-audiobooks-by-chapter=0\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectWindowDespiteFifoAt(c.name, c.savedDefaults);
    }
}

}  // namespace
