// The inputs of brisktune-cli: the PATHs of the command line made into a list of
// source files.
#pragma once

#include <map>
#include <string>
#include <vector>

struct InputFile {
    std::string path;     // as given, or folder + '/' + name for a folder's files
    std::string failure;  // "" when the file can be converted; else why not
    // For a file found under a folder PATH: its folder relative to that PATH, ending
    // in '/' ("" when it lies in the PATH itself); "" for a file named directly.
    std::string subfolder;
    // For a file found under a folder PATH: that PATH's place among the paths (from
    // 0); -1 for a file named directly.
    int folderArgument = -1;
};

// Expands `paths` in order: a file stands for itself; a folder for its files with an
// audio extension, in name order (byte order of the full paths), and with `recursive`
// those of its subfolders as well (symbolic links to folders are not entered, so a
// walk cannot loop). A path that does not exist is kept with the failure
// "No such file"; a named file without an audio extension with "not an " +
// kAudioFileKinds ("not an AAC, MP4-family or audiobook file (.aac, ...)"); one that
// is not a regular file after symbolic links (a FIFO, a device) with "not a regular
// file". A file (named, or with an audio extension in a folder) that cannot be looked
// at is kept with the system's words ("Permission denied" for a folder on the way that
// may not be entered, a loop of links), and so is a folder that cannot be listed, as
// "<folder>/". A path naming a file already listed (the same device and inode, by a
// link, a hard link or another spelling of its folder) is left out.
std::vector<InputFile> CollectInputFiles(const std::vector<std::string>& paths, bool recursive);

// `folder` ("" for the working folder) made absolute, with ".", ".." and symbolic
// links resolved as far as it exists, ending in '/': one folder under any spelling
// gives one text. Only lexically normalised when it cannot be resolved.
std::string ResolvedFolder(const std::string& folder);

// ResolvedFolder remembered by folder text, so that the many files of one folder cost
// one resolution, not one each.
class FolderResolver {
public:
    const std::string& operator()(const std::string& folder);

private:
    std::map<std::string, std::string> resolved_;
};
