#include "platform/part_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process_identity.h"
#include "textkit/utf8_cut.h"

namespace platform {

namespace {

constexpr size_t kNameMax = 255;
constexpr const char* kPartEnding = ".part";
constexpr unsigned kMostTries = 100000;
constexpr int kMostLinks = 40;  // as many as the kernel follows in one path

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool allDigits(const std::string& text)
{
    if (text.empty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Whether the file at the part's path is still the one this writer made.
int stillOurs(const PartFile& part)
{
    struct stat info = {};
    if (::lstat(part.path.c_str(), &info) != 0)
        return errno;
    if (static_cast<uint64_t>(info.st_dev) != part.device || static_cast<uint64_t>(info.st_ino) != part.inode)
        return ESTALE;
    return 0;
}

// A descriptor closed when it goes out of scope.
struct Descriptor {
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

// The text of the symbolic link open as `link` (an O_PATH descriptor), or the errno.
int readLink(int link, std::string& text)
{
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), static_cast<size_t>(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);  // readlink does not say whether it cut the text
    }
}

// Renames the part file to the final name only when nothing has that name; EEXIST
// when something has. Falls back to link and unlink on file systems without
// RENAME_NOREPLACE, and to a check before a plain rename where links are refused.
int renameIfFree(const PartFile& part)
{
    if (::renameat2(AT_FDCWD, part.path.c_str(), AT_FDCWD, part.finalPath.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(part.path.c_str(), part.finalPath.c_str()) == 0)
        return ::unlink(part.path.c_str()) == 0 ? 0 : errno;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    struct stat info = {};
    if (::lstat(part.finalPath.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(part.path.c_str(), part.finalPath.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string hiddenNameBeside(const std::string& finalName, const std::string& suffix)
{
    const size_t room = kNameMax - 1 - suffix.size();
    std::string name(1, '.');
    name.append(finalName, 0, textkit::utf8CutLength(finalName.data(), finalName.size(), room));
    name += suffix;
    return name;
}

std::string partFileName(const std::string& finalName, long pid, unsigned n)
{
    std::string suffix(1, '.');
    suffix += std::to_string(pid);
    suffix += '.';
    suffix += std::to_string(n);
    suffix += kPartEnding;
    return hiddenNameBeside(finalName.empty() ? std::string("mp3") : finalName, suffix);
}

long partFileProcess(const std::string& name)
{
    const size_t endingSize = std::string(kPartEnding).size();
    if (name.size() < 1 + 1 + 2 + 2 + endingSize || name[0] != '.' ||
        name.compare(name.size() - endingSize, endingSize, kPartEnding) != 0)
        return 0;
    const std::string stem = name.substr(0, name.size() - endingSize);
    const size_t numberDot = stem.rfind('.');
    if (numberDot == std::string::npos || numberDot == 0 || !allDigits(stem.substr(numberDot + 1)))
        return 0;
    const size_t pidDot = stem.rfind('.', numberDot - 1);
    if (pidDot == std::string::npos || pidDot < 2)
        return 0;
    const std::string pid = stem.substr(pidDot + 1, numberDot - pidDot - 1);
    if (!allDigits(pid))
        return 0;
    return std::strtol(pid.c_str(), nullptr, 10);
}

int removeStalePartFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    const unsigned user = platform::currentUserId();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = partFileProcess(entry->d_name);
        if (pid <= 0)
            continue;
        struct stat info = {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != user || !platform::processGone(pid))
            continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool mayFollowLink(unsigned linkOwner, unsigned folderMode, unsigned folderOwner, unsigned user)
{
    const unsigned shared = S_ISVTX | S_IWOTH;
    return linkOwner == user || (folderMode & shared) != shared || linkOwner == folderOwner;
}

int followOutputLinks(const std::string& path, std::string* resolved, std::string* refused)
{
    std::string current = path;
    for (int links = 0;; ++links) {
        // The link and its folder are looked at through descriptors, so that the folder
        // judged is the one the link lies in and the text read is the link's judged.
        const std::string folderPath = folderOf(current);
        const Descriptor folder(
            ::open(folderPath.empty() ? "." : folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const Descriptor link(
            folder.fd < 0 ? -1 : ::openat(folder.fd, nameOf(current).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat linkInfo = {};
        if (link.fd < 0 || ::fstat(link.fd, &linkInfo) != 0 || !S_ISLNK(linkInfo.st_mode)) {
            // No link (or nothing to look at): the chain ends here, and what writes the
            // file meets whatever is wrong with the name itself.
            if (resolved)
                *resolved = current;
            return 0;
        }
        if (links == kMostLinks)
            return ELOOP;
        struct stat folderInfo = {};
        if (::fstat(folder.fd, &folderInfo) != 0)
            return errno;
        if (!mayFollowLink(linkInfo.st_uid, folderInfo.st_mode, folderInfo.st_uid, platform::currentUserId())) {
            if (refused)
                *refused = current;
            return EACCES;
        }
        std::string target;
        const int error = readLink(link.fd, target);
        if (error != 0)
            return error;
        if (target.empty())
            return ENOENT;
        current = target[0] == '/' ? target : folderPath + target;
    }
}

std::string refusedLinkReason(const std::string& link)
{
    return link +
           " is a symbolic link owned by another user in a shared folder; remove it or choose another output folder";
}

int openPartFile(const std::string& finalPath, PartFile& part)
{
    part = PartFile{};
    if (finalPath.empty() || finalPath.back() == '/')
        return EISDIR;
    part.finalPath = finalPath;

    std::string resolved;
    const int followed = followOutputLinks(finalPath, &resolved, &part.refusedLink);
    if (followed != 0)
        return followed;

    struct stat existing = {};
    bool replacing = false;
    if (::lstat(resolved.c_str(), &existing) == 0) {
        // The file the links lead to (or the final name itself) is replaced.
        if (S_ISLNK(existing.st_mode))
            return ELOOP;  // a link put there after the links were followed
        part.finalPath = resolved;
        replacing = S_ISREG(existing.st_mode);
        if (S_ISDIR(existing.st_mode))
            return EISDIR;
        if (!replacing) {
            // A device or FIFO cannot be replaced by a rename: it is written in place.
            const int fd = ::open(part.finalPath.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                return errno;
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
                const int error = errno;
                ::close(fd);
                return error;
            }
            part.descriptor = fd;
            part.path = part.finalPath;
            part.direct = true;
            return 0;
        }
    }

    const std::string folder = folderOf(part.finalPath);
    removeStalePartFiles(folder);
    const long pid = platform::currentProcessId();
    const std::string name = nameOf(part.finalPath);
    for (unsigned n = 1; n <= kMostTries; ++n) {
        const std::string path = folder + partFileName(name, pid, n);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        struct stat made = {};
        if (::fstat(fd, &made) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return error;
        }
        if (replacing && ::fchmod(fd, existing.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0) {
            // The MP3 then has the usual mode instead of its predecessor's (a file
            // system without modes); the encoding is not worth failing for that.
        }
        part.descriptor = fd;
        part.path = path;
        part.device = static_cast<uint64_t>(made.st_dev);
        part.inode = static_cast<uint64_t>(made.st_ino);
        return 0;
    }
    return EEXIST;
}

int closePartFile(PartFile& part)
{
    if (part.descriptor < 0)
        return 0;
    const int result = ::close(part.descriptor);
    part.descriptor = -1;
    return result == 0 ? 0 : errno;
}

int endPartFile(PartFile& part, PartEnd end, bool* kept)
{
    if (kept)
        *kept = false;
    const int closed = closePartFile(part);
    if (part.path.empty())
        return ENOENT;
    if (part.direct) {
        if (kept)
            *kept = end != PartEnd::Failed;
        return 0;
    }
    const int ours = stillOurs(part);
    if (ours != 0)
        return ours;  // a file that is not ours is never removed
    if (closed != 0)
        end = PartEnd::Failed;  // what the close could not write is lost
    if (end == PartEnd::Failed) {
        const int removed = ::unlink(part.path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
        return closed != 0 ? closed : removed;
    }

    int error = 0;
    if (end == PartEnd::Complete) {
        if (::rename(part.path.c_str(), part.finalPath.c_str()) != 0)
            error = errno;
    } else {
        // An older MP3 is never replaced by a fragment.
        error = renameIfFree(part);
        if (error == EEXIST)
            return ::unlink(part.path.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0) {
        if (::unlink(part.path.c_str()) != 0) {
            // The rename's reason is the one to report; a part file that cannot be
            // removed either is left to the next writer into this folder.
        }
        return error;
    }
    if (kept)
        *kept = true;
    return 0;
}

int namePartFileIfFree(PartFile& part, const std::string& finalPath)
{
    const int closed = closePartFile(part);
    if (part.path.empty())
        return ENOENT;
    if (part.direct)
        return 0;
    const int ours = stillOurs(part);
    if (ours != 0)
        return ours;  // a file that is not ours is never removed
    const std::string wanted = part.finalPath;
    part.finalPath = finalPath;
    const int error = closed != 0 ? closed : renameIfFree(part);
    if (error == 0)
        return 0;
    part.finalPath = wanted;
    if (error != EEXIST && ::unlink(part.path.c_str()) != 0) {
        // The failure is the one to report; a part file that cannot be removed either is
        // left to the next writer into this folder.
    }
    return error;
}

}  // namespace platform
