/*
 * Reports this process's id and effective user id, and whether a process id names no running
 * process.
 */
#include "platform/process_identity.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

long currentProcessId()
{
    return static_cast<long>(getpid());
}

unsigned currentUserId()
{
    return static_cast<unsigned>(geteuid());
}

bool processGone(long pid)
{
    if (pid < 1 || pid != static_cast<long>(static_cast<pid_t>(pid)))
        return false;
    // Only ESRCH counts as gone; EPERM means another user's live process.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace platform
