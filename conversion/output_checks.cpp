/*
 * Implements the checks and clean-ups around one entry's source and MP3: stat tests of the source
 * and of the chapters' folder, a trial part file that shows whether the output folder can be
 * written, the failure texts, and the removal of part files and empty chapter folders. Each
 * function works only from the paths it is given and from BookFolderFor and FolderOf, and keeps
 * nothing between calls.
 */
#include "conversion/output_checks.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/book_parts.h"
#include "conversion/file_paths.h"
#include "platform/part_file.h"

bool IsRegularSource(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a regular file passes; a failed stat, as for a missing file
    // or a dangling link, gives false.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string OutputFolderProblem(const std::string& outputPath)
{
    platform::PartFile part;
    int error = platform::openPartFile(outputPath, part);
    if (error != 0)
        return strerror(error);
    // Ending the trial part as Failed removes it again, and the error of that step is reported
    // too.
    error = platform::endPartFile(part, platform::PartEnd::Failed);
    return error == 0 ? "" : strerror(error);
}

std::string PartStartFailure(const std::string& outputPath, const platform::PartFile& part, int error)
{
    // Only EACCES together with a refused link names the link; an EACCES without one falls through
    // to the system's text.
    if (error == EACCES && !part.refusedLink.empty())
        return "Cannot write " + outputPath + ": " + platform::refusedLinkReason(part.refusedLink);
    return "Cannot write " + outputPath + ": " + strerror(error);
}

std::string EncoderFailureReason(const std::string& outputPath, int error)
{
    // Both errors are read as the MP3 or its folder having gone away mid-conversion; an error of 0
    // gives a text with no system reason.
    if (error == ENOENT || error == ESTALE)
        return "The MP3 " + outputPath +
               " was removed or replaced (or its folder) before its conversion ended; convert it again";
    if (error == 0)
        return "The MP3 encoder could not write " + outputPath;
    return "The MP3 encoder could not write " + outputPath + ": " + strerror(error);
}

int RemoveUnfinishedParts(const std::string& output)
{
    // A book split by its chapters writes its parts into its own folder.
    struct stat info {};
    const std::string book = BookFolderFor(output);
    // The chapters' folder is swept only when it exists and is a directory; otherwise it adds 0 to
    // the count.
    const int inBook =
        stat(book.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? platform::removeStalePartFiles(book) : 0;
    return platform::removeStalePartFiles(FolderOf(output)) + inBook;
}

bool BookFolderExists(const std::string& output)
{
    struct stat info {};
    const std::string book = BookFolderFor(output);
    // lstat does not follow a link, so a link there counts even when it leads nowhere; the path's
    // last byte is dropped first.
    return lstat(book.substr(0, book.size() - 1).c_str(), &info) == 0;
}

bool BookFolderIsEmpty(const std::string& output)
{
    const std::string book = BookFolderFor(output);
    DIR* folder = opendir(book.c_str());
    // A folder that cannot be opened reports false, not empty, so it is never taken as empty.
    if (!folder)
        return false;
    bool empty = true;
    while (const dirent* entry = readdir(folder))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    closedir(folder);
    return empty;
}

void RemoveEmptyBookFolder(const std::string& output)
{
    rmdir(BookFolderFor(output).c_str());  // fails, leaving it, when it holds anything
}
