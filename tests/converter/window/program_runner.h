// The brisktune program started as a child process with an argument vector, an
// environment of the test's making and a working folder, its standard output and
// error going into files; and the window probe (window_probe/), through which a test
// sees the window and the list of a brisktune it started.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace programtest {

struct Launch {
    std::vector<std::string> args;  // after the program's name
    std::vector<std::string> set;   // "NAME=value"
    std::vector<std::string> unset;
    std::string folder;  // the working folder; the test's own when empty
    std::string out;     // standard output into this file (else /dev/null)
    std::string err;     // standard error into this file (else /dev/null)
};

struct Child {
    pid_t pid = -1;
    int status = -1;
    bool ended = false;
};

// A private XDG_RUNTIME_DIR, where the window listens for later starts: a short path
// under /tmp (a socket's path may not be long), mode 0700, removed afterwards. Every
// brisktune a test starts gets one, so that it never hands its paths to a window of
// another test, or of the user.
struct RuntimeDir {
    std::string path;  // ends in '/'
    RuntimeDir()
    {
        std::string pattern = "/tmp/brisktune-test-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern + "/";
        else
            ADD_FAILURE() << "cannot make a runtime folder under /tmp";
    }
    ~RuntimeDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;
    // Where the window's socket lies.
    std::string socket() const { return path + "brisktune/window"; }
};

inline bool isSocket(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

inline std::string brisktunePath()
{
    return std::string(BRISKTUNE_BIN_DIR) + "/brisktune";
}

// Starts `program`. Everything the child needs is made before fork: between fork and
// exec a child of a threaded process may only make system calls.
inline Child start(const std::string& program, const Launch& launch)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& u : launch.unset)
            replaced = replaced || u == name;
        for (const std::string& s : launch.set)
            replaced = replaced || s.substr(0, s.find('=')) == name;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), launch.set.begin(), launch.set.end());
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = launch.out.empty() ? "/dev/null" : launch.out;
    const std::string err = launch.err.empty() ? "/dev/null" : launch.err;

    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0)
            _exit(126);
        if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0)
            _exit(126);
        // The test may run under nohup; the program must see the default.
        signal(SIGHUP, SIG_DFL);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return c;
}

// True once the child has ended (its status in c.status), false when it still runs.
inline bool ended(Child& c)
{
    if (!c.ended && c.pid > 0 && waitpid(c.pid, &c.status, WNOHANG) == c.pid)
        c.ended = true;
    return c.ended;
}

// Waits up to `limitMs` for the child to end; a child still running then is killed
// and false is returned.
inline bool waitFor(Child& c, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!ended(c) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended(c))
        return true;
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &c.status, 0);
    c.ended = true;
    return false;
}

inline bool endedWith(const Child& c, int code)
{
    return c.ended && WIFEXITED(c.status) && WEXITSTATUS(c.status) == code;
}

// Ends a child that may still run (for the end of a failed test).
struct Reaper {
    std::vector<Child*> children;
    ~Reaper()
    {
        for (Child* c : children)
            if (c->pid > 0 && !ended(*c)) {
                kill(c->pid, SIGKILL);
                waitpid(c->pid, &c->status, 0);
            }
    }
};

// What the window probe last wrote.
struct WindowReport {
    bool present = false;
    bool minimised = false;
    bool active = false;
    std::vector<std::string> rows;  // the Path cells, in row order
};

inline WindowReport readReport(const std::string& file)
{
    WindowReport report;
    if (!testsupport::fileExists(file))
        return report;
    const std::string text = testsupport::readText(file);
    const size_t lineEnd = text.find('\n');
    if (lineEnd == std::string::npos)
        return report;
    report.present = true;
    const std::string state = text.substr(0, lineEnd);
    report.minimised = state.find("minimised=1") != std::string::npos;
    report.active = state.find("active=1") != std::string::npos;
    for (size_t at = lineEnd + 1; at < text.size();) {
        const size_t end = text.find('\0', at);
        if (end == std::string::npos)
            break;
        report.rows.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return report;
}

// Reads the report until `done` holds or `limitMs` have passed; the last one read.
inline WindowReport waitForReport(const std::string& file, const std::function<bool(const WindowReport&)>& done,
                                  int limitMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    WindowReport report = readReport(file);
    while (!done(report) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        report = readReport(file);
    }
    return report;
}

// The environment entries that load the window probe into a brisktune, reporting into
// `file` (and first putting the window away when asked).
inline std::vector<std::string> probeEnvironment(const std::string& file, bool putAway = false)
{
    std::vector<std::string> set{"QT_PLUGIN_PATH=" BRISKTUNE_WINDOW_PROBE_DIR,
                                 "QT_QPA_GENERIC_PLUGINS=brisktune-window-probe",
                                 "BRISKTUNE_WINDOW_PROBE_FILE=" + file};
    if (putAway)
        set.push_back("BRISKTUNE_WINDOW_PROBE_AWAY=1");
    return set;
}

}  // namespace programtest
