#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/child_process.h"

namespace platform {
namespace {

// Every descriptor the runner makes is close-on-exec from birth, so a child that
// another thread forks meanwhile cannot inherit it.
struct Descriptors {
    int devNull = -1;
    int outRead = -1, outWrite = -1;  // the child's output
};

using child::closeIfOpen;
using child::waitFor;

void closeAll(Descriptors& d)
{
    closeIfOpen(d.devNull);
    closeIfOpen(d.outRead);
    closeIfOpen(d.outWrite);
}

// All of them at 3 or above, so that placing the child's standard descriptors (0, 1,
// 2) can never overwrite another of ours when the parent runs with some of them
// closed.
bool makeDescriptors(Descriptors& d, int& error)
{
    int out[2];
    d.devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (d.devNull < 0) {
        error = errno;
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    d.outRead = out[0];
    d.outWrite = out[1];
    for (int* fd : {&d.devNull, &d.outRead, &d.outWrite}) {
        if (!child::raiseAboveStandard(*fd)) {
            error = errno;
            return false;
        }
    }
    return true;
}

// --- In the parent. ---

void sleepMilliseconds(long ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// Waits up to `milliseconds` for `fd` to be readable (data, end of file or an error):
// poll's result, 0 when the time ran out.
int waitReadable(int fd, int milliseconds)
{
    pollfd watched{};
    watched.fd = fd;
    watched.events = POLLIN;
    return ::poll(&watched, 1, milliseconds);
}

// After the output has ended the child normally exits within moments; give it a
// short grace so that its own exit status is seen, then kill it.
constexpr int kGraceSteps = 100;  // of 1 ms each

// `killed` says the child has been sent SIGKILL already.
void reap(pid_t pid, bool killed, ProcessResult& result)
{
    int status = 0;
    pid_t r = 0;
    if (!killed) {
        for (int step = 0; step < kGraceSteps; ++step) {
            r = waitFor(pid, status, WNOHANG);
            if (r != 0)
                break;
            sleepMilliseconds(1);
        }
    }
    if (r == 0) {
        if (!killed && ::kill(pid, SIGKILL) == 0)
            result.killed = true;
        r = waitFor(pid, status, 0);
    }
    if (r != pid)
        return;  // nothing to learn (SIGCHLD ignored by the program, say)
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& arguments, char* buffer, size_t bufferSize,
                         ProcessObserver observer, void* context, const ProcessOptions& options)
{
    ProcessResult result;
    if (arguments.empty() || arguments[0].empty() || !buffer || bufferSize == 0) {
        result.startError = EINVAL;
        return result;
    }

    Descriptors d;
    if (!makeDescriptors(d, result.startError)) {
        closeAll(d);
        return result;
    }
    child::Setup setup;
    setup.input = d.devNull;
    setup.output = d.outWrite;
    setup.errorOutput = d.outWrite;
    setup.niceIncrement = options.niceIncrement;
    const child::Start start = child::startProgram(arguments, setup);

    // From here on the child holds the only write ends: the output pipe ends exactly
    // when the child (and whatever it handed its output to) has closed it.
    closeIfOpen(d.outWrite);
    closeIfOpen(d.devNull);
    if (start.pid < 0) {
        result.startError = start.error;
        closeIfOpen(d.outRead);
        return result;
    }
    const pid_t pid = start.pid;
    result.started = true;

    bool goOn = observer ? observer(context, ProcessPhase::Started, buffer, 0) : true;
    bool endOfOutput = false;
    while (goOn) {
        if (options.wakeMilliseconds > 0) {
            // Sleeps until there is output (or its end), or the time is up: no spinning.
            const int ready = waitReadable(d.outRead, options.wakeMilliseconds);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                if (observer)
                    goOn = observer(context, ProcessPhase::Quiet, buffer, 0);
                continue;
            }
            // An error of poll itself falls through to the read, which reports it.
        }
        const ssize_t n = ::read(d.outRead, buffer, bufferSize);
        if (n < 0 && errno == EINTR)
            continue;
        endOfOutput = n <= 0;
        if (observer)
            goOn = observer(context, ProcessPhase::Read, buffer, n > 0 ? static_cast<size_t>(n) : 0);
        if (endOfOutput)
            break;
    }
    result.stopped = !endOfOutput;
    // A child stopped by request is killed before its pipe closes, so that it dies of
    // the kill and not of a broken pipe on its next write.
    if (result.stopped && ::kill(pid, SIGKILL) == 0)
        result.killed = true;
    closeIfOpen(d.outRead);
    reap(pid, result.stopped, result);
    return result;
}

bool isRunnableFile(const char* path)
{
    struct stat st {};
    return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

}  // namespace platform
