#include "conversion/file_paths.h"

#include "conversion/output_checks.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <system_error>

std::string NameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool HasAudioExtension(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string ending;
    for (size_t i = name.size() - 4; i < name.size(); ++i) {
        char c = name[i];
        ending += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const char* extension : kAudioExtensions)
        if (ending == extension)
            return true;
    return false;
}

std::string WriteProblem(const std::string& path)
{
    std::error_code code;
    // Nothing is made under a missing file's own name, which another run may be about
    // to take: a part file beside it is tried, as the encoder will make one.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, code)))
        return OutputFolderProblem(path);
    FILE* probe = fopen(path.c_str(), "ab");
    if (!probe)
        return strerror(errno);
    if (fclose(probe) != 0)
        return strerror(errno);
    return "";
}
