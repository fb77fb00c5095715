/*
 * Builds the texts reported for a worker that ended or never started, and a fingerprint of an
 * output file.
 */
#include "cli/worker_ends.h"

#include <sys/stat.h>

std::string WorkerEndReason(int exitCode)
{
    if (exitCode > 128)
        return "the worker ended unexpectedly: signal " + std::to_string(exitCode - 128);
    return "the worker ended unexpectedly: exit status " + std::to_string(exitCode);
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
    // lstat describes a symbolic link itself, not its target; any change of inode, size or change
    // time changes the text.
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}
