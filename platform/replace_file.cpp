/*
 * Writes a replacement into a new file beside the target, then renames it over the target, so the
 * name only ever leads to the old file or to a whole new one. replaceFile and replaceFileThrough
 * serve a block in memory through fromMemory, and replaceFileThroughFrom takes any source. Each
 * one that gets as far as making the new file ends in fillAndRename. That sets the mode, copies
 * piece by piece, flushes, closes and renames, and removes the new file on any failure.
 */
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

// The bytes of a replacement held in memory, handed out in pieces.
struct MemorySource {
    const char* bytes;
    size_t left;
};

// Each call hands out the next min(left, capacity) bytes. For example, 100000 bytes with a
// capacity of 65536 go out as 65536, then 34464, then 0, which ends the copy.
long fromMemory(void* context, char* buffer, size_t capacity)
{
    auto* memory = static_cast<MemorySource*>(context);
    const size_t n = memory->left < capacity ? memory->left : capacity;
    memcpy(buffer, memory->bytes, n);
    memory->bytes += n;
    memory->left -= n;
    return static_cast<long>(n);
}

// Fills the new file open on `fd` at `temporary` from `source`, closes it and renames
// it over `path`.
int fillAndRename(int fd, const std::string& temporary, const char* path, platform::ReplacementSource source,
                  void* context, unsigned mode)
{
    int error = 0;
    // fchmod sets the mode exactly, so the umask that applied when the file was made does not
    // count.
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0)
        error = errno;
    // One piece at a time: a replacement of any size costs this much memory.
    char* buffer = error ? nullptr : static_cast<char*>(malloc(platform::kReplacementPieceBytes));
    if (!error && !buffer)
        error = ENOMEM;
    while (!error) {
        // Cleared, so that a source answering -1 without setting errno is reported as EIO rather
        // than with an older errno.
        errno = 0;
        const long got = source(context, buffer, platform::kReplacementPieceBytes);
        if (got < 0) {
            error = errno ? errno : EIO;
            break;
        }
        if (got == 0)
            break;
        for (size_t done = 0; !error && done < static_cast<size_t>(got);) {
            const ssize_t n = write(fd, buffer + done, static_cast<size_t>(got) - done);
            if (n < 0) {
                // A write cut short by a signal is tried again, and a short write continues from
                // `done`.
                if (errno != EINTR)
                    error = errno;
            } else {
                done += static_cast<size_t>(n);
            }
        }
    }
    free(buffer);
    // Flushed before the rename, so that the file's bytes are on the disk before the name is
    // switched to it.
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
    // mkstemp turns the six X's into a unique suffix in place. The new file thus lies in the
    // folder of `path`, where rename can move it over the target.
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return errno;
    MemorySource memory{static_cast<const char*>(data), size};
    return fillAndRename(fd, temporary, path, fromMemory, &memory, mode);
}

int replaceFileThrough(const char* path, const char* temporaryPath, const void* data, size_t size, unsigned mode)
{
    if (!data && size)
        return EINVAL;
    MemorySource memory{static_cast<const char*>(data), size};
    return replaceFileThroughFrom(path, temporaryPath, fromMemory, &memory, mode);
}

int replaceFileThroughFrom(const char* path, const char* temporaryPath, ReplacementSource source, void* context,
                           unsigned mode)
{
    if (!path || !*path || !temporaryPath || !*temporaryPath || !source)
        return EINVAL;
    if (unlink(temporaryPath) != 0 && errno != ENOENT)
        return errno;
    // Made anew (O_EXCL): a link put there meanwhile is refused, not written through.
    const int fd = open(temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    return fillAndRename(fd, temporaryPath, path, source, context, mode);
}

unsigned currentUmask()
{
    // Linux reports it in /proc/self/status ("Umask:\t0022") since 4.7.
    if (FILE* status = fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        // The space in the format also matches the tab, so "Umask:\t0022" gives 022. Lines for
        // other fields fail the match and are passed over.
        while (!found && fgets(line, sizeof line, status))
            found = sscanf(line, "Umask: %o", &mask) == 1;
        fclose(status);
        if (found)
            return mask & 0777;
    }
    // When /proc gives no answer, the mask is read by setting it and restoring the old one at
    // once.
    const mode_t mask = umask(022);
    umask(mask);
    return mask & 0777;
}

}  // namespace platform
