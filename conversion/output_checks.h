// Checks around one entry's source and MP3 that ConvertEntry makes, with the texts
// it reports. Plain functions; nothing is kept between calls.
#pragma once

#include <string>

// The reason for a source that is not a regular file.
constexpr const char* kNotRegularFile = "not a regular file";

// True when `path` names a regular file, following symbolic links. A FIFO would hang
// the decoder, a device would feed it without end.
bool IsRegularSource(const std::string& path);

// "" when an MP3 can be made at `outputPath` (which does not exist yet): a part file
// beside it is created and removed again, exactly as the encoder will create its
// own. Else the errno text of the failure.
std::string OutputFolderProblem(const std::string& outputPath);

namespace platform {
struct PartFile;
}

// The reason for an entry whose part file for `outputPath` could not be made
// (platform::openPartFile failed with `error`): a refused symbolic link named as WriteProblem
// names it, else the system's reason.
std::string PartStartFailure(const std::string& outputPath, const platform::PartFile& part, int error);

// The reason for an entry whose encoding or renaming failed, from the errno it failed with.
std::string EncoderFailureReason(const std::string& outputPath, int error);

// Removes the part files that ended processes left beside `output` (an MP3 whose
// writer ended before it finished; see platform/part_file.h), and in the folder of its
// chapters when it was a book split by them. Returns how many were removed.
int RemoveUnfinishedParts(const std::string& output);

// Whether something lies at the folder of `output`'s chapters (a book split by them),
// and whether that is a folder with nothing in it (one a run made and was stopped in
// before its first chapter took its name, or one made by hand).
bool BookFolderExists(const std::string& output);
bool BookFolderIsEmpty(const std::string& output);

// Removes the folder of `output`'s chapters when nothing is in it: for a run that made
// it and was ended before any chapter was written.
void RemoveEmptyBookFolder(const std::string& output);
