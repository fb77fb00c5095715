#include "platform/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Fills the new file open on `fd` at `temporary`, closes it and renames it over `path`.
int fillAndRename(int fd, const std::string& temporary, const char* path, const void* data, size_t size, unsigned mode)
{
    int error = 0;
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0)
        error = errno;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; !error && done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    if (!error && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && rename(temporary.c_str(), path) != 0)
        error = errno;
    if (error)
        unlink(temporary.c_str());
    return error;
}

}  // namespace

namespace platform {

int replaceFile(const char* path, const void* data, size_t size, unsigned mode)
{
    if (!path || !*path || (!data && size))
        return EINVAL;
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return errno;
    return fillAndRename(fd, temporary, path, data, size, mode);
}

int replaceFileThrough(const char* path, const char* temporaryPath, const void* data, size_t size, unsigned mode)
{
    if (!path || !*path || !temporaryPath || !*temporaryPath || (!data && size))
        return EINVAL;
    if (unlink(temporaryPath) != 0 && errno != ENOENT)
        return errno;
    // Made anew (O_EXCL): a link put there meanwhile is refused, not written through.
    const int fd = open(temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    return fillAndRename(fd, temporaryPath, path, data, size, mode);
}

unsigned currentUmask()
{
    // Linux reports it in /proc/self/status ("Umask:\t0022") since 4.7.
    if (FILE* status = fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, status))
            found = sscanf(line, "Umask: %o", &mask) == 1;
        fclose(status);
        if (found)
            return mask & 0777;
    }
    const mode_t mask = umask(022);
    umask(mask);
    return mask & 0777;
}

}  // namespace platform
