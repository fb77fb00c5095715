// Replacing a file in one step: settings, options, a retagged MP3, whatever is
// written whole at once. A file written over a long time by a process that may be
// stopped or killed meanwhile (an MP3 being encoded) is a part file (part_file.h).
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

// The bytes of a replacement, asked for in pieces of at most kReplacementPieceBytes:
// copies the next ones into `buffer` and answers how many (0 at the end), or -1 with
// errno set when they cannot be had (the replacement then fails with that errno).
typedef long (*ReplacementSource)(void* context, char* buffer, size_t capacity);
constexpr size_t kReplacementPieceBytes = 65536;

// As replaceFileThrough, with the bytes from `source` (given `context`) instead of
// one block in memory, so that a file of any size is replaced in bounded memory.
int replaceFileThroughFrom(const char* path, const char* temporaryPath, ReplacementSource source, void* context,
                           unsigned mode);

// The process's file mode creation mask, read without changing it (changing it to
// read it would briefly unmask files that other threads create meanwhile).
unsigned currentUmask();

}  // namespace platform
