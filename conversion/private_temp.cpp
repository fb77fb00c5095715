#include "conversion/private_temp.h"

#include <filesystem>
#include <system_error>

#include "platform/temp_folder.h"

bool CreatePrivateTemp(PrivateTemp& temp, std::string* error)
{
    // Folders of runs that were killed (their id is in the name) go first; nothing
    // else would ever remove them.
    platform::removeStaleFolders(kTempFolderPrefix);
    temp.folder = platform::makeOwnedFolder(kTempFolderPrefix, error);
    if (temp.folder.empty()) {
        temp.wavPath.clear();
        return false;
    }
    temp.wavPath = temp.folder + kTempWavName;
    return true;
}

void RemovePrivateTemp(PrivateTemp& temp)
{
    // The usual content first, by name: that needs no descriptor, which a run at its
    // open-file limit may not have for walking the folder.
    if (!temp.folder.empty()) {
        std::error_code code;
        // A WAV that is not there is fine; whatever else is left, removeTree takes.
        std::filesystem::remove(temp.wavPath, code);
        if (!std::filesystem::remove(temp.folder, code))
            platform::removeTree(temp.folder);
    }
    temp.folder.clear();
    temp.wavPath.clear();
}
