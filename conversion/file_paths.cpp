#include "conversion/file_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "conversion/output_checks.h"
#include "platform/part_file.h"

std::string NameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool HasAudioExtension(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string ending;
    for (size_t i = name.size() - 4; i < name.size(); ++i) {
        char c = name[i];
        ending += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const char* extension : kAudioExtensions)
        if (ending == extension)
            return true;
    return false;
}

std::string NormalPath(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

std::string FollowOutputPath(const std::string& path, std::string* resolved)
{
    std::string refused;
    const int followed = platform::followOutputLinks(path, resolved, &refused);
    if (followed == EACCES && !refused.empty())
        return platform::refusedLinkReason(refused);
    return followed == 0 ? "" : strerror(followed);
}

std::string WriteProblem(const std::string& path)
{
    // The name itself is never opened: an open for writing waits on a FIFO until a
    // reader comes (and then hands that reader an empty stream), and a device would be
    // acted on. Its type and the right to write it say enough; the MP3 replaces it by a
    // rename later. A symbolic link is followed as the encoder follows it: one that
    // another user planted in a shared folder is refused now, before any decoding.
    std::string resolved;
    const std::string unfollowed = FollowOutputPath(path, &resolved);
    if (!unfollowed.empty())
        return unfollowed;
    struct stat info {};
    if (stat(resolved.c_str(), &info) != 0) {
        // Missing, or a link to nothing: nothing is made under the name, which another
        // run may be about to take; a part file beside it is tried, as the encoder will
        // make one.
        if (errno == ENOENT)
            return OutputFolderProblem(path);
        return strerror(errno);
    }
    if (S_ISDIR(info.st_mode))
        return strerror(EISDIR);
    if (!S_ISREG(info.st_mode))
        return kNotRegularFile;
    // As the effective user, as an open would judge it.
    if (faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0)
        return strerror(errno);
    return "";
}
