#include "platform/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openRegularFile(const char* path, int* descriptor)
{
    *descriptor = -1;
    struct stat info {};
    if (::stat(path, &info) != 0)
        return errno;
    // Not even opened: opening a FIFO for reading would hand a waiting writer a reader
    // that leaves at once (a SIGPIPE for it), and opening a device may act on it.
    if (!S_ISREG(info.st_mode))
        return kNotRegular;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // O_NONBLOCK stays set: it changes nothing for the reads of a regular file.
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = kNotRegular;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    *descriptor = fd;
    return 0;
}

FILE* openRegularStream(const char* path, int* error)
{
    int fd = -1;
    *error = openRegularFile(path, &fd);
    if (*error != 0)
        return nullptr;
    FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        *error = errno;
        ::close(fd);
    }
    return stream;
}

}  // namespace platform
