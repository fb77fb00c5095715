// Which process we are, and whether another one still runs: what names of files and
// folders that carry a process id (hidden part files, private temporary folders) are
// judged by when a later run looks for leftovers of processes that have ended.
#pragma once

namespace platform {

// The calling process's id.
long currentProcessId();

// The effective user id of the calling process: leftovers are only ever judged among
// files of that user.
unsigned currentUserId();

// True when no process with this id exists any more. A process of another user
// (EPERM) counts as running, as does any answer other than "no such process", so a
// file is never taken for a leftover on doubt. Ids below 1 are never gone.
bool processGone(long pid);

}  // namespace platform
