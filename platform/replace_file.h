// Replacing a file in one step.
#pragma once

#include <stddef.h>

namespace platform {

// Writes `size` bytes of `data` to a new file beside `path` with exactly `mode` (the
// umask does not apply), flushes it to the disk and renames it over whatever had that
// name. So a reader, or a running program that has the old file mapped, never sees
// half a file; a symbolic link at `path` is replaced, not written through; and a
// failed write leaves the old file as it was. Returns 0 on success, else the errno of
// the step that failed (the new file is then removed).
int replaceFile(const char* path, const void* data, size_t size, unsigned mode);

// As replaceFile, with the new file at `temporaryPath` (in the folder of `path`)
// instead of a random name, so that whoever knows that name can remove what an
// interrupted replacement left behind. Whatever lies at `temporaryPath` is removed
// first; a symbolic link there is never followed.
int replaceFileThrough(const char* path, const char* temporaryPath, const void* data, size_t size, unsigned mode);

// The process's file mode creation mask, read without changing it (changing it to
// read it would briefly unmask files that other threads create meanwhile).
unsigned currentUmask();

}  // namespace platform
