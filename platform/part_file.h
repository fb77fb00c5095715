// Part files: how an MP3 is written so that nothing partial ever stands under its
// final name.
//
// The file is written into a new hidden file beside its final name,
// ".<name>.<pid>.<n>.part" (pid: the writing process; n: the first number that gives
// a name nobody holds), and renamed over the final name only when it is complete. A
// stopped file takes the final name only when nothing has it; a failed one is
// removed. Part files whose process no longer runs are removed by the next writer
// into that folder (files of the same user only, and only names of this pattern).
//
// A symbolic link at the final name is followed, and the file it leads to replaced, as
// writing through the link would do; a link that leads nowhere is replaced itself. A
// link is followed only where the kernel's fs.protected_symlinks rule would follow it,
// whatever that setting is: in a folder that is both sticky and world-writable (/tmp),
// only a link of the writing user (the effective user) or of the folder's owner. Any
// other link there is what one user plants to make another's program overwrite a file:
// it is refused, and neither it nor what it leads to is touched.
//
// Plain functions over a caller-owned record; no process-wide state, no Qt. Every MP3
// is written this way, by tonekit.so's encoder (audio/ram2mp3.cpp) and by the programs'
// own writers (conversion/: a streaming encoder, a split book's chapters, the CLI's
// clean-up), so one rule holds. A file written whole at once is replaced instead
// (replace_file.h).
#pragma once

#include <stdint.h>

#include <string>

namespace platform {

struct PartFile {
    int descriptor = -1;      // open for reading and writing; -1 once closed
    std::string path;         // the part file (or the final path itself when `direct`)
    std::string finalPath;    // what it becomes: the final name, or the file its symbolic links lead to
    std::string refusedLink;  // after openPartFile failed with EACCES for a link: that link
    bool direct = false;      // the final path is a device or FIFO: written in place
    uint64_t device = 0;      // identity of the part file, to know it is still ours
    uint64_t inode = 0;
};

// How the writer ends a part file.
enum class PartEnd {
    Complete,  // written to the end: renamed over the final name
    Stopped,   // stopped early: renamed only when no file has the final name, else removed
    Failed,    // removed; the final name is not touched
};

// A hidden name beside the file named `finalName` (a last path component): "." + that
// name + `suffix`, the name cut at a character's start when the whole would exceed 255
// bytes, so that any final name has room for it.
std::string hiddenNameBeside(const std::string& finalName, const std::string& suffix);

// The part file's name for a final name (the last path component) written by `pid`
// with number `n`: hiddenNameBeside(finalName, ".<pid>.<n>.part").
std::string partFileName(const std::string& finalName, long pid, unsigned n);

// The writing process of a part file's name, or 0 when `name` is not one.
long partFileProcess(const std::string& name);

// Removes, in `folder` (ending in '/', or "" for the working folder), the part files
// of this user whose process no longer runs. Returns how many were removed.
int removeStalePartFiles(const std::string& folder);

// Whether `user` may follow a symbolic link owned by `linkOwner` in a folder of mode
// `folderMode` owned by `folderOwner`: the kernel's fs.protected_symlinks rule.
bool mayFollowLink(unsigned linkOwner, unsigned folderMode, unsigned folderOwner, unsigned user);

// Follows the symbolic links at the last component of `path`, one after the other,
// each only where mayFollowLink allows it for the effective user. The folders of the
// path are not resolved: the kernel walks them, with its own rule. Returns 0 with
// *resolved the path the links end at (`path` itself when it is no link; a name that
// does not exist when the last link leads nowhere, or `path` when it cannot be looked
// at); EACCES with *refused the link that may not be followed; ELOOP after 40 links;
// else the errno of the failed step.
int followOutputLinks(const std::string& path, std::string* resolved, std::string* refused);

// The reason given for a link that followOutputLinks refuses, naming the link and what
// to do about it.
std::string refusedLinkReason(const std::string& link);

// Opens a new part file for `finalPath`, after removing stale part files of its
// folder; a symbolic link there is followed as followOutputLinks says (EACCES, with
// `refusedLink` set, for one it refuses). An existing regular file at the final name
// lends its permission bits. A final path that is a device or FIFO is opened directly
// instead (`direct`). Returns 0, or the errno of the failed step (nothing is left then).
int openPartFile(const std::string& finalPath, PartFile& part);

// Closes the descriptor if still open (needed before an end); 0 or the close's errno.
int closePartFile(PartFile& part);

// Gives a complete part file the name `finalPath` (in the part file's folder) only
// when no file has that name: an MP3 that appeared there meanwhile is never replaced.
// 0 when it took the name (part.finalPath is then `finalPath`); EEXIST when the name
// is taken, the part file kept for another name (or for endPartFile); another errno
// when it failed, as endPartFile's, with nothing of ours left. A part file written in
// place (`direct`) is complete where it is: 0.
int namePartFileIfFree(PartFile& part, const std::string& finalPath);

// Ends a closed part file as `end` says. Returns 0 when it went as asked (for Stopped
// also when the part file was dropped because the final name was taken; *kept then
// says false), else an errno: ENOENT when the part file or its folder has gone,
// ESTALE when another file has taken the part file's name or the final name before the
// rename was seen to hold; nothing of ours is left either way.
int endPartFile(PartFile& part, PartEnd end, bool* kept = nullptr);

}  // namespace platform
