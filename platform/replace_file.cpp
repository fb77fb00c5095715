#include "platform/replace_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace platform {

int replaceFile(const char* path, const void* data, size_t size, unsigned mode)
{
    if (!path || !*path || (!data && size))
        return EINVAL;
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return errno;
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
