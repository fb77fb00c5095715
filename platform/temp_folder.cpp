/*
 * Makes, finds and removes per-process temporary folders under $TMPDIR or /tmp. makePrivateFolder
 * builds a mkdtemp pattern from temporaryRoot() and the prefix. makeOwnedFolder puts the process
 * id into that prefix. removeStaleFolders later parses such names with ownerOf to find this user's
 * folders whose process has ended, and deletes them with removeTree.
 */
#include "platform/temp_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/process_identity.h"

namespace platform {

namespace {

// The process id in "<prefix><pid>-XXXXXX", or 0 when `name` is not of that form.
long ownerOf(const std::string& name, const std::string& prefix)
{
    constexpr size_t kRandomPart = 6;
    // The shortest accepted name is the prefix, one digit, '-' and six characters, so its length
    // is the prefix length plus 8.
    if (name.size() < prefix.size() + 2 + kRandomPart || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const size_t dash = name.size() - kRandomPart - 1;
    // The id part must be non-empty and at most 18 digits, so the value strtol parses stays below
    // 10^18.
    if (name[dash] != '-' || dash == prefix.size() || dash - prefix.size() > 18)
        return 0;
    for (size_t i = prefix.size(); i < dash; ++i)
        if (name[i] < '0' || name[i] > '9')
            return 0;
    for (size_t i = dash + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return 0;
    }
    // Example: with prefix "bt-" and name "bt-4211-Ab3xYz" (14 characters), dash is 14-6-1 = 7.
    // Characters 3 to 6 are "4211", and strtol stops at the '-' and returns 4211.
    return strtol(name.c_str() + prefix.size(), nullptr, 10);
}

}  // namespace

std::string temporaryRoot()
{
    const char* root = getenv("TMPDIR");
    std::string folder = (root && *root) ? root : "/tmp";
    // Trailing slashes are stripped and one is added back. "/var/tmp//" becomes "/var/tmp/", and
    // "/" stays "/" because the loop keeps its last character.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder += '/';
    return folder;
}

std::string makePrivateFolder(const char* prefix, std::string* error)
{
    std::string pattern = temporaryRoot() + (prefix ? prefix : "") + "XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        if (error)
            *error = "Cannot make a temporary folder in " + temporaryRoot() + ": " + strerror(errno);
        return "";
    }
    return std::string(buffer.data()) + "/";
}

std::string makeOwnedFolder(const char* prefix, std::string* error)
{
    const std::string owned = std::string(prefix ? prefix : "") + std::to_string(currentProcessId()) + "-";
    return makePrivateFolder(owned.c_str(), error);
}

int removeStaleFolders(const char* prefix)
{
    const std::string root = temporaryRoot();
    const std::string start = prefix ? prefix : "";
    DIR* dir = opendir(root.c_str());
    if (!dir)
        return 0;
    const unsigned user = currentUserId();
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const long pid = ownerOf(entry->d_name, start);
        if (pid <= 0)
            continue;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW makes a link named like a folder fail the S_ISDIR test instead of
        // reporting on its target.
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != user || !processGone(pid))
            continue;
        // Names are gathered first and removed only after closedir, so the directory is not
        // changed while readdir walks it.
        stale.push_back(root + entry->d_name);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& folder : stale)
        removed += removeTree(folder) ? 1 : 0;
    return removed;
}

bool removeTree(const std::string& path)
{
    std::string target = path;
    // A trailing '/', as makePrivateFolder returns, is dropped so that the path names the folder
    // itself.
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    if (target.empty())
        return true;
    std::error_code code;
    // remove_all's error is ignored. Success is judged by what remains, and symlink_status makes a
    // dangling link still count as present.
    std::filesystem::remove_all(std::filesystem::path(target), code);
    std::error_code statusCode;
    return !std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(target), statusCode));
}

}  // namespace platform
