// What brisktune-cli says about a worker that ended: the reason its file is reported
// with, and whether the MP3 took its name before the end. (Its part files go with
// RemoveUnfinishedParts, conversion/output_checks.h.)
#pragma once

#include <string>

// "the worker ended unexpectedly: signal 9" for an exit code of 128 + 9 (as
// platform::reapEndedWorker gives it), "...: exit status 3" otherwise.
std::string WorkerEndReason(int exitCode);

// Identity of the file at `path` (device, inode, size, change time) as text, "" when
// there is none. A worker ended before it could report its file may have renamed the
// finished MP3 into place already: a different identity than at the hand-out says so.
std::string OutputIdentity(const std::string& path);

// The reason for a file that no worker was left to convert.
std::string NotConvertedReason(const std::string& startError);
