#include "cli/worker_ends.h"

#include <sys/stat.h>

#include "audio/part_file.h"
#include "conversion/book_parts.h"
#include "conversion/file_paths.h"

std::string WorkerEndReason(int exitCode)
{
    if (exitCode > 128)
        return "the worker ended unexpectedly: signal " + std::to_string(exitCode - 128);
    return "the worker ended unexpectedly: exit status " + std::to_string(exitCode);
}

int RemoveUnfinishedParts(const std::string& output)
{
    // A book split by its chapters writes its parts into its own folder.
    struct stat info {};
    const std::string book = BookFolderFor(output);
    const int inBook = stat(book.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? RemoveStalePartFiles(book) : 0;
    return RemoveStalePartFiles(FolderOf(output)) + inBook;
}

std::string NotConvertedReason(const std::string& startError)
{
    return "not converted: no worker process could be started (" + startError + ")";
}

std::string OutputIdentity(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return "";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}
