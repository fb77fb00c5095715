/*
 * Prepares a forked child for exec: it bounds the descriptor numbers, moves a descriptor onto a
 * fixed number, marks every descriptor above 2 close-on-exec, and resets signals and the mask. The
 * bound is read before the fork and is only used when close_range is missing or fails.
 */
#include "platform/child_setup.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

namespace platform::child {

int highestDescriptor()
{
    rlimit limit{};
    // An unreadable, unlimited or very large limit falls back to 1048575; a limit of 1024 gives
    // 1023.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > 1048576)
        return 1048575;
    return static_cast<int>(limit.rlim_cur) - 1;
}

bool placeAt(int fd, int target)
{
    int r;
    do {
        r = ::dup2(fd, target);
    } while (r < 0 && errno == EINTR);
    return r >= 0;
}

bool closeOthersOnExec(int highestFd)
{
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return true;
#endif
    // Older kernels: one descriptor at a time.
    for (int fd = 3; fd <= highestFd; ++fd) {
        // Numbers that are not open fail F_GETFD and are skipped.
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC) && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0)
            return false;
    }
    return true;
}

bool restoreSignals(std::initializer_list<int> signals)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : signals)
        if (::sigaction(sig, &dfl, nullptr) != 0)
            return false;
    sigset_t none;
    sigemptyset(&none);
    return ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

}  // namespace platform::child
