#include "converter/program_folder.h"

#include <string.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/program_path.h"

char modulePath[kPathBufferSize];
char programFolder[kPathBufferSize];

namespace {

// Copies `text` into a 1,024-byte field when it fits with its terminator; a text
// that does not fit leaves the field empty rather than holding a cut path.
void storePath(char (&field)[kPathBufferSize], const std::string& text)
{
    if (text.size() >= kPathBufferSize) {
        field[0] = '\0';
        return;
    }
    memcpy(field, text.c_str(), text.size() + 1);
}

}  // namespace

void FindProgramFolder()
{
    const std::string path = platform::executablePath();
    storePath(modulePath, path);
    // The folder is taken from the stored path, so a path that did not fit gives no
    // folder either. Case is kept: file names here are case-sensitive.
    const char* slash = strrchr(modulePath, '/');
    storePath(programFolder,
              slash ? std::string(modulePath, static_cast<size_t>(slash - modulePath) + 1) : std::string());
}

bool ProgramHasMenuEntry(const char* entryName)
{
    if (!programFolder[0] || !entryName || !*entryName)
        return false;
    std::error_code code;
    return std::filesystem::is_regular_file(std::string(programFolder) + "../../share/applications/" + entryName, code);
}
