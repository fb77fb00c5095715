// What brisktune-cli does about a worker that ended: the reason its file is reported
// with, and the removal of the part file it was writing.
#pragma once

#include <string>

// "the worker ended unexpectedly: signal 9" for an exit code of 128 + 9 (as
// platform::reapEndedWorker gives it), "...: exit status 3" otherwise.
std::string WorkerEndReason(int exitCode);

// Removes the part files that ended processes left beside `output` (the MP3 a worker
// was writing when it ended; see audio/part_file.h), and in the folder of its chapters
// when it was a book split by them. Returns how many were removed.
int RemoveUnfinishedParts(const std::string& output);

// Identity of the file at `path` (device, inode, size, change time) as text, "" when
// there is none. A worker ended before it could report its file may have renamed the
// finished MP3 into place already: a different identity than at the hand-out says so.
std::string OutputIdentity(const std::string& path);

// The reason for a file that no worker was left to convert.
std::string NotConvertedReason(const std::string& startError);
