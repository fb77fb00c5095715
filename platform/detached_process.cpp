#include "platform/detached_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_setup.h"


namespace platform {
namespace {

// What the intermediate child reports through the status pipe: first the program's
// pid, then, only if the exec fails, its errno. End of file after the pid means the
// exec happened (the pipe is close-on-exec).
struct Report {
    int stage;  // 0: pid, 1: errno
    int value;
};

void writeReport(int fd, int stage, int value)
{
    const Report report{stage, value};
    ssize_t n;
    do {
        n = ::write(fd, &report, sizeof report);
    } while (n < 0 && errno == EINTR);
}

// --- Between fork and exec: async-signal-safe calls only. ---

[[noreturn]] void failWith(int statusFd, int error)
{
    writeReport(statusFd, 1, error);
    ::_exit(127);
}

[[noreturn]] void runProgram(int statusFd, int devNull, char* const* argv, const char* folder,
                             int highestFd)
{
    // A GUI starter blocks termination signals and may ignore SIGPIPE; the program
    // must start with the defaults.
    if (!child::restoreSignals({SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}))
        failWith(statusFd, errno);
    if (folder && *folder && ::chdir(folder) != 0)
        failWith(statusFd, errno);
    if (!child::placeAt(devNull, 0) || !child::closeOthersOnExec(highestFd))
        failWith(statusFd, errno);
    ::execv(argv[0], argv);
    failWith(statusFd, errno);
}

}  // namespace

DetachedStart startDetached(const std::vector<std::string>& arguments, const char* workingFolder)
{
    DetachedStart result;
    if (arguments.empty()) {
        result.error = EINVAL;
        return result;
    }
    // Everything the children need is made before forking.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int highestFd = child::highestDescriptor();

    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0) {
        result.error = errno;
        return result;
    }
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) {
        result.error = errno;
        ::close(devNull);
        return result;
    }

    const pid_t middle = ::fork();
    if (middle < 0) {
        result.error = errno;
        ::close(devNull);
        ::close(status[0]);
        ::close(status[1]);
        return result;
    }
    if (middle == 0) {
        // The intermediate child: a new session, then the program as its child, then
        // gone, so that the program is re-parented and never becomes our zombie.
        if (::setsid() < 0)
            failWith(status[1], errno);
        const pid_t program = ::fork();
        if (program < 0)
            failWith(status[1], errno);
        if (program == 0)
            runProgram(status[1], devNull, argv.data(), workingFolder, highestFd);
        writeReport(status[1], 0, static_cast<int>(program));
        ::_exit(0);
    }

    ::close(status[1]);
    ::close(devNull);
    int waitStatus = 0;
    pid_t r;
    do {
        r = ::waitpid(middle, &waitStatus, 0);
    } while (r < 0 && errno == EINTR);

    // Reads until end of file: the intermediate child's copy closes when it exits,
    // the program's when it executes (or after it reported a failure).
    Report report{};
    bool havePid = false;
    for (;;) {
        ssize_t n;
        do {
            n = ::read(status[0], &report, sizeof report);
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(sizeof report))
            break;
        if (report.stage == 0) {
            result.pid = report.value;
            havePid = true;
        } else {
            result.error = report.value;
            ::close(status[0]);
            result.pid = 0;
            return result;
        }
    }
    ::close(status[0]);
    if (!havePid) {
        result.error = (r < 0) ? errno : ECHILD;
        return result;
    }
    result.started = true;
    return result;
}

}  // namespace platform
