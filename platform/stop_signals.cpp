/*
 * Turns SIGINT, SIGTERM and (unless it is ignored) SIGHUP into readable events: the signals are
 * blocked in the calling thread and a signalfd reports them. catchStopSignals saves the previous
 * mask and, when asked, SIGPIPE's previous action in a heap StopSignals record. releaseStopSignals
 * closes the descriptor and puts both back. In between, stopSignalDescriptor gives the descriptor
 * to poll, and takeStopSignal reads one pending signal per call.
 */
#include "platform/stop_signals.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

struct StopSignals {
    int descriptor = -1;
    sigset_t previousMask;
    // Set only when sigaction actually replaced SIGPIPE's action, so release restores previousPipe
    // only when it holds a saved action.
    bool pipeChanged = false;
    struct sigaction previousPipe {};
};

namespace {

// SIGINT, SIGTERM, and SIGHUP unless it is ignored now.
bool stopSet(sigset_t& set)
{
    struct sigaction hangup {};
    if (::sigaction(SIGHUP, nullptr, &hangup) != 0)
        return false;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (hangup.sa_handler != SIG_IGN)
        sigaddset(&set, SIGHUP);
    return true;
}

}  // namespace

bool holdStopSignals()
{
    sigset_t set;
    if (!stopSet(set))
        return false;
    const int error = ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // pthread_sigmask returns its error instead of setting errno, so the error is copied into
    // errno for the caller.
    if (error != 0)
        errno = error;
    return error == 0;
}

StopSignals* catchStopSignals(BrokenPipes pipes)
{
    sigset_t set;
    if (!stopSet(set))
        return nullptr;
    auto* watch = new StopSignals;
    // The old mask goes into the record so that releaseStopSignals can set it back with
    // SIG_SETMASK.
    const int maskError = ::pthread_sigmask(SIG_BLOCK, &set, &watch->previousMask);
    if (maskError != 0) {
        delete watch;
        errno = maskError;
        return nullptr;
    }
    // The signalfd reports only signals in the set blocked just above; the failure path below also
    // has to undo that block.
    watch->descriptor = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    bool ok = watch->descriptor >= 0;
    if (ok && pipes == BrokenPipes::Ignore) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ok = ::sigaction(SIGPIPE, &ignore, &watch->previousPipe) == 0;
        watch->pipeChanged = ok;
    }
    if (!ok) {
        // errno is saved because releaseStopSignals calls close and pthread_sigmask, which may
        // overwrite it.
        const int error = errno;
        releaseStopSignals(watch);
        errno = error;
        return nullptr;
    }
    return watch;
}

void releaseStopSignals(StopSignals* watch)
{
    if (!watch)
        return;
    if (watch->descriptor >= 0)
        ::close(watch->descriptor);
    // Restoring what was there at the call cannot fail for a valid action and mask;
    // there would be nothing better to do if it did.
    if (watch->pipeChanged)
        static_cast<void>(::sigaction(SIGPIPE, &watch->previousPipe, nullptr));
    // This runs even when signalfd failed, because the mask was already changed before the
    // descriptor was opened.
    static_cast<void>(::pthread_sigmask(SIG_SETMASK, &watch->previousMask, nullptr));
    delete watch;
}

int stopSignalDescriptor(const StopSignals* watch)
{
    return watch ? watch->descriptor : -1;
}

int takeStopSignal(StopSignals* watch)
{
    if (!watch)
        return 0;
    signalfd_siginfo info;
    for (;;) {
        // A signalfd read yields whole signalfd_siginfo records, and the buffer holds one, so each
        // call takes exactly one signal.
        const ssize_t n = ::read(watch->descriptor, &info, sizeof info);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof info))
            return 0;  // EAGAIN: nothing waiting
        return static_cast<int>(info.ssi_signo);
    }
}

}  // namespace platform
