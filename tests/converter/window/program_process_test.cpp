// The brisktune program itself, run as a child process offscreen.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/test_support.h"

namespace {

struct Child {
    pid_t pid = -1;
    int status = -1;
};

// Starts `program` (the built brisktune unless given) offscreen in a private home;
// its standard error goes to `errorFile` when one is named.
Child startBrisktune(const std::string& home, std::string program = {}, const std::string& errorFile = {})
{
    if (program.empty())
        program = std::string(BRISKTUNE_BIN_DIR) + "/brisktune";
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + ".config").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("LD_LIBRARY_PATH");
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

TEST(BrisktuneProgram, SigtermAndSigintCloseTheWindowAsTheCloseBoxDoes)
{
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        testsupport::TempDir dir;
        const std::string home = dir.path + "home \xC3\xA4 'q'/";
        std::filesystem::create_directories(home + "Desktop");
        Child c = startBrisktune(home);
        ASSERT_GT(c.pid, 0);
        // The desktop entry of a first start is the last step before the main loop.
        const std::string entry = home + "Desktop/BRISKTUNE.desktop";
        for (int i = 0; i < 500 && !testsupport::fileExists(entry); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(testsupport::fileExists(entry));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(kill(c.pid, signalNumber), 0);
        ASSERT_TRUE(waitFor(c, 10000)) << "brisktune did not end";
        ASSERT_TRUE(WIFEXITED(c.status)) << "ended by a signal";
        EXPECT_EQ(WEXITSTATUS(c.status), 0);
        EXPECT_EQ(testsupport::readFile(home + ".config/brisktune/settings.dat").size(), 2060u);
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
        const std::vector<uint8_t> bytes = testsupport::readFile(dir.path + "stderr.txt");
        const std::string errors(bytes.begin(), bytes.end());
        EXPECT_NE(errors.find("ERROR: tonekit.so Missing or Corrupted"), std::string::npos) << errors;
        // Nothing of a running program was made: no settings, no desktop entry.
        EXPECT_FALSE(testsupport::fileExists(home + ".config/brisktune/settings.dat"));
        EXPECT_FALSE(testsupport::fileExists(home + "Desktop/BRISKTUNE.desktop"));
    }
}

}  // namespace
