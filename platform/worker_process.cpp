/*
 * Runs forked worker processes that exchange newline-ended text with the parent over two
 * close-on-exec pipes. startWorker forks through child::forkCopy into a new process group. The
 * child runs the body and then calls _exit. The parent gets a Worker holding the pid, the write
 * end and a non-blocking read end. The parent waits with waitForWorkers, collects complete lines
 * with takeWorkerLines, and ends each worker through release, which closes the pipes, reaps the
 * child and deletes the record. The child reads and writes through a WorkerChannel that buffers
 * partial lines.
 */
#include "platform/worker_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/child_process.h"

namespace platform {

struct Worker {
    pid_t pid = -1;
    int toChild = -1;     // parent's write end
    int fromChild = -1;   // parent's read end, non-blocking
    std::string pending;  // bytes after the last complete line
    bool ended = false;   // end of file seen on fromChild
};

struct WorkerChannel {
    int fromParent = -1;
    int toParent = -1;
    std::string pending;
};

namespace {

bool writeAll(int descriptor, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(descriptor, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 is treated as failure too, so the loop cannot spin without
        // progress.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

using child::closeIfOpen;

int reap(pid_t pid)
{
    int status = 0;
    // A failed wait gives 128, the same code as an end that is neither an exit nor a signal.
    if (child::waitFor(pid, status) < 0)
        return 128;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 128;
}

// Closes the pipes, kills what is left of the worker's group when asked (before the
// reap, so that the group's id cannot belong to another process yet), reaps the worker
// and frees the record. Its exit code, or 128 + the signal that ended it.
int release(Worker* worker, bool killGroup)
{
    closeIfOpen(worker->toChild);
    closeIfOpen(worker->fromChild);
    if (killGroup)
        kill(-worker->pid, SIGKILL);
    const int code = reap(worker->pid);
    delete worker;
    return code;
}

}  // namespace

Worker* startWorker(WorkerBody body, void* context, std::string* error)
{
    int down[2], up[2];  // down: parent -> child, up: child -> parent
    if (pipe2(down, O_CLOEXEC) != 0) {
        if (error)
            *error = std::string("Cannot make a pipe: ") + strerror(errno);
        return nullptr;
    }
    if (pipe2(up, O_CLOEXEC) != 0) {
        if (error)
            *error = std::string("Cannot make a pipe: ") + strerror(errno);
        close(down[0]);
        close(down[1]);
        return nullptr;
    }
    // Flushing before the fork keeps buffered stdio text from being written once by each process.
    fflush(stdout);
    fflush(stderr);
    child::Setup setup;
    // The child keeps only its own ends: the read end of down and the write end of up.
    setup.keep[0] = down[0];
    setup.keep[1] = up[1];
    setup.grouping = child::Grouping::OwnGroup;
    pid_t pid = child::forkCopy(setup);
    if (pid < 0) {
        if (error) {
            *error = errno == EDEADLK
                         ? "Cannot start a worker process: this process runs " + std::to_string(child::threadCount()) +
                               " threads, and a forked copy of it could hang"
                         : std::string("Cannot start a worker process: ") + strerror(errno);
        }
        close(down[0]);
        close(down[1]);
        close(up[0]);
        close(up[1]);
        return nullptr;
    }
    if (pid == 0) {
        WorkerChannel channel;
        channel.fromParent = down[0];
        channel.toParent = up[1];
        int code = body(context, &channel);
        fflush(stdout);
        fflush(stderr);
        // _exit skips atexit handlers and stdio flushing in the forked copy; its streams were
        // flushed just above.
        _exit(code);
    }
    // The parent closes the child's ends so that each side sees end of file once the other closes
    // its own end.
    close(down[0]);
    close(up[1]);
    auto* worker = new Worker;
    worker->pid = pid;
    worker->toChild = down[1];
    worker->fromChild = up[0];
    // Only the parent's read end is non-blocking, which lets takeWorkerLines take what is waiting
    // and stop at EAGAIN.
    int flags = fcntl(worker->fromChild, F_GETFL);
    if (flags < 0 || fcntl(worker->fromChild, F_SETFL, flags | O_NONBLOCK) != 0) {
        if (error)
            *error = std::string("Cannot set up a worker's pipe: ") + strerror(errno);
        // The child is already running here, so it is signalled and reaped rather than just
        // deleted.
        stopWorker(worker);
        return nullptr;
    }
    return worker;
}

bool sendToWorker(Worker* worker, const std::string& line)
{
    if (!worker || worker->toChild < 0)
        return false;
    return writeAll(worker->toChild, line + "\n");
}

int waitForWorkers(const std::vector<Worker*>& workers, StopSignals* signals, int timeoutMs)
{
    std::vector<pollfd> watched;
    if (signals)
        watched.push_back({stopSignalDescriptor(signals), POLLIN, 0});
    for (Worker* worker : workers) {
        // Workers already at end of file are left out, so their closed pipes do not make poll
        // return at once every time.
        if (worker && !worker->ended)
            watched.push_back({worker->fromChild, POLLIN, 0});
    }
    int ready = poll(watched.data(), watched.size(), timeoutMs);
    // A timeout, an error, or activity only on worker pipes returns 0.
    if (ready <= 0 || !signals || !(watched[0].revents & POLLIN))
        return 0;
    return takeStopSignal(signals);
}

bool takeWorkerLines(Worker* worker, std::vector<std::string>& lines)
{
    if (!worker)
        return false;
    char block[4096];
    while (!worker->ended) {
        ssize_t n = read(worker->fromChild, block, sizeof block);
        if (n > 0) {
            worker->pending.append(block, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        worker->ended = true;  // end of file, or a broken pipe
    }
    size_t start = 0, end;
    // Example: pending "a\nbc\nd" yields "a" and "bc" (start reaches 5), and erase leaves "d" for
    // the next call.
    while ((end = worker->pending.find('\n', start)) != std::string::npos) {
        lines.push_back(worker->pending.substr(start, end - start));
        start = end + 1;
    }
    worker->pending.erase(0, start);
    // False can come together with lines appended in this same call, so the caller should use them
    // before dropping the worker.
    return !worker->ended;
}

int finishWorker(Worker* worker)
{
    return worker ? release(worker, false) : 0;
}

void stopWorker(Worker* worker)
{
    if (!worker)
        return;
    closeIfOpen(worker->toChild);
    closeIfOpen(worker->fromChild);
    kill(-worker->pid, SIGTERM);
    kill(worker->pid, SIGTERM);
    // Give it a second to end. The group is killed before the worker is reaped, so
    // its id cannot have been given to another process meanwhile.
    for (int i = 0; i < 100; ++i) {
        siginfo_t info{};
        // WNOWAIT checks for the exit without reaping the worker. The loop waits at most 100 × 10
        // ms, about one second.
        if (waitid(P_PID, static_cast<id_t>(worker->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == worker->pid)
            break;
        struct timespec pause {
            0, 10 * 1000 * 1000
        };
        nanosleep(&pause, nullptr);
    }
    // release sends SIGKILL to the group whether or not the worker ended in time, then reaps it.
    release(worker, true);
}

int reapEndedWorker(Worker* worker)
{
    // Unlike finishWorker, this also kills the group, for a worker whose pipe has reached end of
    // file but whose group may still hold processes.
    return worker ? release(worker, true) : 0;
}

bool readFromParent(WorkerChannel* channel, std::string& line)
{
    if (!channel)
        return false;
    for (;;) {
        // A buffered line is returned before reading again, so one read that holds several lines
        // serves several calls.
        size_t end = channel->pending.find('\n');
        if (end != std::string::npos) {
            line = channel->pending.substr(0, end);
            channel->pending.erase(0, end + 1);
            return true;
        }
        char block[1024];
        ssize_t n = read(channel->fromParent, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        channel->pending.append(block, static_cast<size_t>(n));
    }
}

bool writeToParent(WorkerChannel* channel, const std::string& line)
{
    if (!channel)
        return false;
    return writeAll(channel->toParent, line + "\n");
}

bool isTerminal(int descriptor)
{
    return isatty(descriptor) == 1;
}

int processorCount()
{
    cpu_set_t set;
    // The affinity mask counts only the processors this process may run on. sysconf's online count
    // is the fallback, and 1 is the floor.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace platform
