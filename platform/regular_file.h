// Opening a file that must be a regular one for reading, without ever waiting on what
// else may lie under its name.
#pragma once

#include <stdio.h>

namespace platform {

// What openRegularFile answers for a name that is there but is not a regular file (a
// FIFO, a device, a socket, a folder). Negative, so it is never an errno.
constexpr int kNotRegular = -1;

// Opens `path` (symbolic links followed) for reading when it is a regular file. A plain
// open of a FIFO waits until a writer comes, and a device may wait for its carrier, so
// nothing but a regular file is opened: the name's type is looked at first, the open
// itself never waits (O_NONBLOCK), and the type of what was opened is checked again,
// in case the name changed in between. Returns 0 with the descriptor (close-on-exec)
// in *descriptor, else the errno of the failed step or kNotRegular; nothing is left
// open then.
int openRegularFile(const char* path, int* descriptor);

// As openRegularFile, as a stream for reading; nullptr with the reason in *error.
FILE* openRegularStream(const char* path, int* error);

}  // namespace platform
