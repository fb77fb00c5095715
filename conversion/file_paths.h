// Path helpers that the brisktune window and brisktune-cli share: the name and the
// folder part of a path, which files are sources, and whether a file can be written.
// Paths are UTF-8 byte strings with '/' as the separator; nothing here keeps state.
#pragma once

#include <string>

// The text after the last '/'; the whole path when it has none.
std::string NameOf(const std::string& path);

// The text up to and including the last '/'; "" when the path has none.
std::string FolderOf(const std::string& path);

// `path` spelled lexically normal (std::filesystem's lexically_normal: no "." parts,
// "x/.." taken out, no doubled '/'), so that the MP3s of one batch compare by name.
std::string NormalPath(const std::string& path);

// The extensions of the files the programs take, lower case, each four bytes long (an
// output name replaces exactly these): raw AAC streams and the MP4-family containers.
// Beyond .aac, .m4a and .mp4, the containers that commonly hold AAC are taken too:
// .m4b (audiobooks), .m4r (ringtones), .3gp and .3g2 (phones). The probe decides what
// a file holds and names it when it is not AAC.
inline constexpr const char* kAudioExtensions[] = {".aac", ".m4a", ".m4b", ".m4r", ".mp4", ".3gp", ".3g2"};

// How the programs' messages name those files, after "an" ("not an ...").
inline constexpr const char* kAudioFileKinds =
    "AAC, MP4-family or audiobook file (.aac, .m4a, .m4b, .m4r, .mp4, .3gp, .3g2)";

// True when the name ends in one of kAudioExtensions, in any ASCII letter case (other
// bytes are compared as they are).
bool HasAudioExtension(const std::string& name);

// Follows the symbolic links at `path` as the encoder follows an output's
// (platform::followOutputLinks, platform/part_file.h) into *resolved. "" when it may;
// else the reason: platform::refusedLinkReason for a link another user planted in a
// shared folder, else the system's (as strerror gives it).
std::string FollowOutputPath(const std::string& path, std::string* resolved);

// Whether a file can be written at `path`, without ever opening `path` itself: an
// existing file (after symbolic links) must be a regular file the user may write; for
// a missing one a part file beside it is made and removed again (OutputFolderProblem),
// never a file under its own name. Symbolic links are followed as the encoder follows
// them (platform::followOutputLinks, platform/part_file.h). "" when it can, else the reason:
// platform::refusedLinkReason for a link another user planted in a shared folder,
// kNotRegularFile for a FIFO, a device or a socket, else the system's (as strerror
// gives it).
std::string WriteProblem(const std::string& path);
