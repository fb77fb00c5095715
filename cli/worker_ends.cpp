#include "cli/worker_ends.h"

#include "audio/part_file.h"

std::string WorkerEndReason(int exitCode) {
    if (exitCode > 128) return "the worker ended unexpectedly: signal " + std::to_string(exitCode - 128);
    return "the worker ended unexpectedly: exit status " + std::to_string(exitCode);
}

int RemoveUnfinishedParts(const std::string& output) {
    size_t slash = output.rfind('/');
    return RemoveStalePartFiles(slash == std::string::npos ? std::string() : output.substr(0, slash + 1));
}

std::string NotConvertedReason(const std::string& startError) {
    return "not converted: no worker process could be started (" + startError + ")";
}
