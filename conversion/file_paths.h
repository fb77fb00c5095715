// Path helpers that the brisktune window and brisktune-cli share: the name and the
// folder part of a path, which files are sources, and whether a file can be written.
// Paths are UTF-8 byte strings with '/' as the separator; nothing here keeps state.
#pragma once

#include <string>

// The text after the last '/'; the whole path when it has none.
std::string NameOf(const std::string& path);

// The text up to and including the last '/'; "" when the path has none.
std::string FolderOf(const std::string& path);

// True when the name ends in .aac, .m4a or .mp4, in any ASCII letter case (other
// bytes are compared as they are).
bool HasAudioExtension(const std::string& name);

// Whether a file can be written at `path`: an existing file is opened for appending,
// which never cuts it; for a missing one a part file beside it is made and removed
// again (OutputFolderProblem), never a file under its own name. "" when it can, else
// the system's reason (as strerror gives it).
std::string WriteProblem(const std::string& path);
