#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform::child {
namespace {

// What goes through the status pipe: first, from a detached start's intermediate
// process, the program's pid; then, only if a step before the exec fails, its errno.
// End of file means the exec happened (the pipe is close-on-exec).
enum ReportStage { kReportPid = 0, kReportError = 1 };
struct Report {
    int stage;
    int value;
};

// Made before the fork: after it, only async-signal-safe calls are allowed.
struct Prepared {
    std::vector<char*> argv;
    int highestFd = 0;
};

// The highest descriptor number the process may hold (its RLIMIT_NOFILE less one,
// capped at 1,048,575). Before the fork: getrlimit is not async-signal-safe by the
// letter of POSIX.
int highestDescriptor()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1048576)
        return 1048575;
    return static_cast<int>(limit.rlim_cur) - 1;
}

Prepared prepare(const std::vector<std::string>& arguments)
{
    Prepared p;
    p.argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments)
        p.argv.push_back(const_cast<char*>(a.c_str()));
    p.argv.push_back(nullptr);
    p.highestFd = highestDescriptor();
    return p;
}

bool makeStatusPipe(int (&status)[2], int& error)
{
    if (::pipe2(status, O_CLOEXEC) != 0) {
        error = errno;
        status[0] = status[1] = -1;
        return false;
    }
    if (!raiseAboveStandard(status[0]) || !raiseAboveStandard(status[1])) {
        error = errno;
        closeIfOpen(status[0]);
        closeIfOpen(status[1]);
        return false;
    }
    return true;
}

// --- Between fork and exec (or the body of a copy): async-signal-safe calls only. ---

void writeReport(int fd, int stage, int value)
{
    const Report report{stage, value};
    ssize_t n;
    do {
        n = ::write(fd, &report, sizeof report);
    } while (n < 0 && errno == EINTR);
}

[[noreturn]] void failWith(int statusFd, int error)
{
    if (statusFd >= 0)
        writeReport(statusFd, kReportError, error);
    ::_exit(127);
}

// dup2(fd, target), retried on EINTR; the copy is left without close-on-exec.
bool placeAt(int fd, int target)
{
    if (fd < 0)
        return true;
    int r;
    do {
        r = ::dup2(fd, target);
    } while (r < 0 && errno == EINTR);
    return r >= 0;
}

// Closes every descriptor from 3 up except those in `keep` (-1 entries are unused).
// close_range where the kernel has it; else (kernels before 5.9, a seccomp profile)
// one by one up to `highestFd`: a descriptor left open by mistake can keep another
// process's pipe from ever seeing its end.
void closeAllBut(const int* keep, int keepCount, int highestFd)
{
    int sorted[4];
    int count = 0;
    for (int i = 0; i < keepCount && count < 4; ++i) {
        if (keep[i] < 3)
            continue;
        int j = count++;
        while (j > 0 && sorted[j - 1] > keep[i]) {
            sorted[j] = sorted[j - 1];
            --j;
        }
        sorted[j] = keep[i];
    }
    bool ranged = true;
    unsigned low = 3;
    for (int i = 0; i < count && ranged; ++i) {
        const unsigned k = static_cast<unsigned>(sorted[i]);
        if (k > low)
            ranged = ::close_range(low, k - 1, 0) == 0;
        if (k + 1 > low)
            low = k + 1;
    }
    if (ranged && ::close_range(low, ~0U, 0) == 0)
        return;
    for (int fd = 3; fd <= highestFd; ++fd) {
        bool kept = false;
        for (int i = 0; i < count; ++i)
            kept = kept || sorted[i] == fd;
        if (!kept)
            ::close(fd);  // most numbers are not open: EBADF is the common answer
    }
}

bool defaultAction(int signalNumber)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    return ::sigaction(signalNumber, &dfl, nullptr) == 0;
}

bool applySetup(const Setup& s, bool applyGrouping, int statusFd, int highestFd)
{
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD})
        if (!defaultAction(sig))
            return false;
    if (s.defaultHangup && !defaultAction(SIGHUP))
        return false;
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
        return false;

    if (applyGrouping) {
        if (s.grouping == Grouping::OwnGroup && ::setpgid(0, 0) != 0)
            return false;
        if (s.grouping == Grouping::OwnSession && ::setsid() < 0)
            return false;
    }
    if (s.workingFolder && *s.workingFolder && ::chdir(s.workingFolder) != 0)
        return false;
    if (!placeAt(s.input, 0) || !placeAt(s.output, 1) || !placeAt(s.errorOutput, 2))
        return false;
    const int keep[3] = {s.keep[0], s.keep[1], statusFd};
    closeAllBut(keep, 3, highestFd);

    if (s.niceIncrement != 0) {
        errno = 0;
        const int current = ::getpriority(PRIO_PROCESS, 0);
        if (current == -1 && errno != 0)
            return false;
        if (::setpriority(PRIO_PROCESS, 0, current + s.niceIncrement) != 0)
            return false;
    }
    return true;
}

[[noreturn]] void execute(const Setup& s, bool applyGrouping, const Prepared& p, int statusFd)
{
    if (!applySetup(s, applyGrouping, statusFd, p.highestFd))
        failWith(statusFd, errno);
    ::execv(p.argv[0], p.argv.data());
    failWith(statusFd, errno);
}

// --- In the starter. ---

// Reads the reports until end of file (every copy of the write end closed).
void readReports(int statusRead, Start& start, bool& havePid)
{
    for (;;) {
        Report report{};
        ssize_t n;
        do {
            n = ::read(statusRead, &report, sizeof report);
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(sizeof report))
            return;
        if (report.stage == kReportPid) {
            start.pid = report.value;
            havePid = true;
        } else {
            start.error = report.value;
            return;
        }
    }
}

bool argumentsUsable(const std::vector<std::string>& arguments)
{
    return !arguments.empty() && !arguments[0].empty();
}

// What a start holds across its fork.
struct Starting {
    Start start;
    Prepared prepared;
    int status[2] = {-1, -1};  // the status pipe: read end, write end
};

// What both starts do first: check the arguments, make everything the children need
// and the status pipe, and fork. Returns the fork's result; -1 with s.start.error set
// when a step failed (nothing is left open then).
pid_t forkStarter(const std::vector<std::string>& arguments, Starting& s)
{
    if (!argumentsUsable(arguments)) {
        s.start.error = EINVAL;
        return -1;
    }
    s.prepared = prepare(arguments);
    if (!makeStatusPipe(s.status, s.start.error))
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        s.start.error = errno;
        closeIfOpen(s.status[0]);
        closeIfOpen(s.status[1]);
    }
    return pid;
}

}  // namespace

Start startProgram(const std::vector<std::string>& arguments, const Setup& setup)
{
    Starting s;
    const pid_t pid = forkStarter(arguments, s);
    if (pid < 0)
        return s.start;
    if (pid == 0)
        execute(setup, true, s.prepared, s.status[1]);
    Start& start = s.start;
    int(&status)[2] = s.status;

    closeIfOpen(status[1]);
    bool havePid = false;
    readReports(status[0], start, havePid);
    closeIfOpen(status[0]);
    if (start.error != 0) {
        // The child has ended (or is about to) with 127; it is ours to reap.
        int waitStatus = 0;
        waitFor(pid, waitStatus);
        start.pid = -1;
        return start;
    }
    // End of file without a report: the exec happened. A failing read leaves us
    // unable to tell; treating the child as running is right either way, since the
    // caller reaps it.
    start.pid = pid;
    return start;
}

Start startOrphan(const std::vector<std::string>& arguments, const Setup& setup)
{
    Starting s;
    const pid_t middle = forkStarter(arguments, s);
    if (middle < 0)
        return s.start;
    Start& start = s.start;
    int(&status)[2] = s.status;
    if (middle == 0) {
        // The intermediate process: the new session or group, then the program as its
        // child, then gone, so that the program is re-parented and never becomes our
        // zombie (and, not leading its session, never gains a controlling terminal).
        if (setup.grouping == Grouping::OwnSession && ::setsid() < 0)
            failWith(status[1], errno);
        if (setup.grouping == Grouping::OwnGroup && ::setpgid(0, 0) != 0)
            failWith(status[1], errno);
        const pid_t program = ::fork();
        if (program < 0)
            failWith(status[1], errno);
        if (program == 0)
            execute(setup, false, s.prepared, status[1]);
        writeReport(status[1], kReportPid, static_cast<int>(program));
        ::_exit(0);
    }

    closeIfOpen(status[1]);
    int waitStatus = 0;
    const pid_t reaped = waitFor(middle, waitStatus);
    const int waitError = reaped < 0 ? errno : ECHILD;
    bool havePid = false;
    readReports(status[0], start, havePid);
    closeIfOpen(status[0]);
    if (start.error != 0) {
        start.pid = -1;
        return start;
    }
    if (!havePid) {
        start.error = waitError;
        start.pid = -1;
    }
    return start;
}

pid_t forkCopy(const Setup& setup)
{
    if (threadCount() > 1) {
        errno = EDEADLK;
        return -1;
    }
    const int highestFd = highestDescriptor();
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (!applySetup(setup, true, -1, highestFd))
            ::_exit(127);
        return 0;
    }
    // Both sides set the group, so it holds whichever runs first. The result is not
    // needed: the copy's own call comes before anything else it does, and this one
    // fails only when the copy has ended already.
    if (setup.grouping == Grouping::OwnGroup)
        static_cast<void>(::setpgid(pid, pid));
    return pid;
}

int threadCount()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // The file is small (some 1.5 kB); Threads: comes well inside the first 4 kB.
    char text[4096];
    size_t filled = 0;
    for (;;) {
        const ssize_t n = ::read(fd, text + filled, sizeof text - 1 - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += static_cast<size_t>(n);
        if (filled == sizeof text - 1)
            break;
    }
    ::close(fd);
    text[filled] = '\0';
    const char* line = std::strstr(text, "\nThreads:");
    if (!line)
        return 0;
    const long count = std::strtol(line + 9, nullptr, 10);
    return count > 0 && count < 1000000 ? static_cast<int>(count) : 0;
}

bool raiseAboveStandard(int& fd)
{
    if (fd > 2)
        return true;
    const int raised = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (raised < 0)
        return false;
    ::close(fd);
    fd = raised;
    return true;
}

void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

pid_t waitFor(pid_t pid, int& status, int flags)
{
    pid_t r;
    do {
        r = ::waitpid(pid, &status, flags);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace platform::child
