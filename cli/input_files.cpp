#include "cli/input_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "conversion/file_paths.h"
#include "conversion/output_checks.h"

namespace fs = std::filesystem;

namespace {

// A file found in a folder, or one that could not be looked at (`failure`).
struct Found {
    std::string path;
    std::string failure;
    bool operator<(const Found& other) const { return path < other.path; }
};

// A failure to look at something that is there: permission to a folder on the way
// denied, a loop of links. A name that is simply not there is no failure here.
bool deniedLook(const std::error_code& code)
{
    return code && code != std::errc::no_such_file_or_directory && code != std::errc::not_a_directory;
}

void walkFolder(const std::string& folder, bool recursive, std::vector<Found>& found)
{
    std::error_code code;
    fs::directory_iterator it(fs::path(folder), code), end;
    if (deniedLook(code)) {
        found.push_back({folder + "/", code.message()});
        return;
    }
    for (; !code && it != end; it.increment(code)) {
        std::string name = it->path().filename().string();
        std::string path = folder + "/" + name;
        std::error_code statusCode;
        if (it->is_symlink(statusCode) && it->is_directory(statusCode))
            continue;
        if (it->is_directory(statusCode)) {
            if (recursive)
                walkFolder(path, recursive, found);
        } else if (HasAudioExtension(name) && it->is_regular_file(statusCode)) {
            found.push_back({path, ""});
        } else if (HasAudioExtension(name) && deniedLook(statusCode)) {
            // A link into a folder that may not be entered: said, not skipped.
            found.push_back({path, statusCode.message()});
        }
    }
}

// What names one file whatever path leads to it: its device and inode, or, when it
// cannot be looked at, its folder resolved and its name.
std::string identityOf(const std::string& path, FolderResolver& resolve)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    const fs::path given(path);
    return resolve(given.parent_path().string()) + given.filename().string();
}

// Why a PATH named on the command line cannot be converted; "" when it can.
std::string namedFileProblem(const std::string& given, const fs::file_status& status, const std::error_code& code)
{
    if (deniedLook(code))
        return code.message();
    if (!fs::exists(status))
        return "No such file";
    if (!HasAudioExtension(given))
        return std::string("not an ") + kAudioFileKinds;
    if (!fs::is_regular_file(status))
        return kNotRegularFile;  // a FIFO would hang the decoder
    return "";
}

}  // namespace

std::vector<InputFile> CollectInputFiles(const std::vector<std::string>& paths, bool recursive)
{
    std::vector<InputFile> inputs;
    std::set<std::string> listed;  // identityOf each file taken
    FolderResolver resolve;
    int argument = -1;
    auto add = [&](const std::string& path, const std::string& failure, const std::string& subfolder, bool inFolder) {
        if (listed.insert(identityOf(path, resolve)).second)
            inputs.push_back({path, failure, subfolder, inFolder ? argument : -1});
    };
    for (const std::string& given : paths) {
        ++argument;
        std::error_code code;
        fs::file_status status = fs::status(fs::path(given), code);
        if (!fs::is_directory(status)) {
            add(given, namedFileProblem(given, status, code), "", false);
            continue;
        }
        std::string folder = given;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder == "/")
            folder.clear();  // "/" + "/" + name would double the slash
        std::vector<Found> found;
        walkFolder(folder.empty() ? std::string("/") : folder, recursive, found);
        std::sort(found.begin(), found.end());
        for (Found& file : found) {
            if (folder.empty() && file.path.rfind("//", 0) == 0)
                file.path.erase(0, 1);
            // Everything between the folder's own "/" and the last "/" is the subfolder.
            size_t start = folder.size() + 1;
            size_t lastSlash = file.path.rfind('/');
            add(file.path, file.failure,
                lastSlash > start ? file.path.substr(start, lastSlash + 1 - start) : std::string(), true);
        }
    }
    return inputs;
}

std::string ResolvedFolder(const std::string& folder)
{
    std::error_code code;
    fs::path path = fs::absolute(fs::path(folder.empty() ? "." : folder), code);
    if (code)
        path = fs::path(folder);
    fs::path resolved = fs::weakly_canonical(path, code);
    std::string text = (code ? path.lexically_normal() : resolved).string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

const std::string& FolderResolver::operator()(const std::string& folder)
{
    auto known = resolved_.find(folder);
    if (known == resolved_.end())
        known = resolved_.emplace(folder, ResolvedFolder(folder)).first;
    return known->second;
}
