#include "cli/input_files.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "conversion/file_paths.h"
#include "conversion/output_checks.h"

namespace fs = std::filesystem;

namespace {

void walkFolder(const std::string& folder, bool recursive, std::vector<std::string>& found)
{
    std::error_code code;
    fs::directory_iterator it(fs::path(folder), code), end;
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
            found.push_back(path);
        }
    }
}

}  // namespace

std::vector<InputFile> CollectInputFiles(const std::vector<std::string>& paths, bool recursive)
{
    std::vector<InputFile> inputs;
    std::set<std::string> listed;  // folder resolved, name as it is
    FolderResolver resolve;
    int argument = -1;
    auto add = [&](const std::string& path, const std::string& failure, const std::string& subfolder, bool inFolder) {
        fs::path given(path);
        std::string key = resolve(given.parent_path().string()) + given.filename().string();
        if (listed.insert(key).second)
            inputs.push_back({path, failure, subfolder, inFolder ? argument : -1});
    };
    for (const std::string& given : paths) {
        ++argument;
        std::error_code code;
        fs::file_status status = fs::status(fs::path(given), code);
        if (fs::is_directory(status)) {
            std::string folder = given;
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            if (folder == "/")
                folder.clear();  // "/" + "/" + name would double the slash
            std::vector<std::string> found;
            walkFolder(folder.empty() ? std::string("/") : folder, recursive, found);
            std::sort(found.begin(), found.end());
            for (std::string& path : found) {
                if (folder.empty() && path.rfind("//", 0) == 0)
                    path.erase(0, 1);
                // Everything between the folder's own "/" and the last "/" is the subfolder.
                size_t start = folder.size() + 1;
                size_t lastSlash = path.rfind('/');
                add(path, "", lastSlash > start ? path.substr(start, lastSlash + 1 - start) : std::string(), true);
            }
        } else if (!fs::exists(status)) {
            add(given, "No such file", "", false);
        } else if (!HasAudioExtension(given)) {
            add(given, std::string("not an ") + kAudioFileKinds, "", false);
        } else if (!fs::is_regular_file(status)) {
            add(given, kNotRegularFile, "", false);  // a FIFO would hang the decoder
        } else {
            add(given, "", "", false);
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
