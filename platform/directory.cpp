/*
 * Wraps the POSIX directory calls behind an opaque DirectoryListing that holds the DIR stream. A
 * caller opens a listing and calls nextDirectoryEntry until it returns false. It then passes the
 * listing to closeDirectory, which closes the stream and frees the wrapper. Each entry's device
 * and inode come from fstatat on the name relative to the open stream, so they are comparable with
 * what folderIdentity reports for a path.
 */
#include "platform/directory.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

struct platform::DirectoryListing {
    DIR* dir;
};

namespace platform {

bool folderIdentity(const char* path, uint64_t* device, uint64_t* inode)
{
    struct stat info;
    if (!path || stat(path, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (device)
        *device = static_cast<uint64_t>(info.st_dev);
    if (inode)
        *inode = static_cast<uint64_t>(info.st_ino);
    return true;
}

DirectoryListing* openDirectory(const char* folder)
{
    if (!folder || !*folder)
        return nullptr;
    DIR* dir = opendir(folder);
    if (!dir)
        return nullptr;
    // The wrapper is heap-allocated and belongs to the caller; only closeDirectory closes its
    // stream and deletes it.
    return new DirectoryListing{dir};
}

bool nextDirectoryEntry(DirectoryListing* listing, DirectoryEntry* entry)
{
    if (!listing || !entry)
        return false;
    // errno is cleared first, so after a false return a caller can tell the end of the listing
    // (errno still 0) from a read error (errno set by readdir).
    errno = 0;
    const dirent* item = readdir(listing->dir);
    if (!item)
        return false;
    entry->name = item->d_name;
    entry->isDirectory = false;
    entry->device = 0;
    entry->inode = 0;
    // Links are followed: a link to a folder is a folder. An entry that cannot be
    // examined (a dangling link, one removed meanwhile) is an ordinary entry.
    struct stat info;
    // The link-following call is tried first. The second runs only when it fails, and it examines
    // the link itself: a dangling link gets the link's own device and inode and is not a folder.
    // When both calls fail, the zeros set above remain.
    if (fstatat(dirfd(listing->dir), item->d_name, &info, 0) == 0 ||
        fstatat(dirfd(listing->dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        entry->isDirectory = S_ISDIR(info.st_mode);
        entry->device = static_cast<uint64_t>(info.st_dev);
        entry->inode = static_cast<uint64_t>(info.st_ino);
    }
    return true;
}

void closeDirectory(DirectoryListing* listing)
{
    if (!listing)
        return;
    closedir(listing->dir);
    delete listing;
}

bool createDirectory(const char* path)
{
    return path && *path && mkdir(path, 0777) == 0;
}

}  // namespace platform
