/*
 * Gives tests per-test scratch folders, whole-file I/O and fixture copying, and a way to run code
 * in a forked child. A TempDir is made with mkdtemp under BRISKTUNE_TEST_SCRATCH or the system
 * temp folder, and on destruction has its owner permissions restored before it is deleted
 * recursively. The file helpers report I/O problems as non-fatal gtest failures and return empty
 * or partial results. RunInChild runs a prepare step and then work in a forked child and sends
 * back the child's text through a pipe, so changes such as dropping privileges happen only in the
 * child.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir()
{
    // When the variable is set it chooses the base folder; otherwise the system temp folder is
    // used.
    const char* scratch = std::getenv("BRISKTUNE_TEST_SCRATCH");
    std::filesystem::path base = scratch ? scratch : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string pattern = (base / "t-XXXXXX").string();
    // mkdtemp rewrites the trailing six X's in place, so it needs the writable buffer of pattern
    // and returns that buffer.
    char* made = mkdtemp(pattern.data());
    if (!made) {
        ADD_FAILURE() << "cannot make a temporary folder under " << base;
        // The trailing slash is kept so that file() still builds paths; work on those paths then
        // fails because the folder does not exist.
        path = "/nonexistent/";
        return;
    }
    // With the slash here, file(name) is plain concatenation.
    path = std::string(made) + "/";
}

TempDir::~TempDir()
{
    // The error_code overloads keep the destructor from throwing; the walk stops at the first
    // error.
    std::error_code ec;
    // Tests make read-only files and folders; give the owner access back first.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // chmod follows links, so a symlink is skipped to avoid changing its target, which may lie
        // outside the folder.
        if (!it->is_symlink())
            chmod(it->path().c_str(), 0700);
    }
    // The iterator never visits the root itself, and remove_all needs write access to it to unlink
    // its entries.
    chmod(path.c_str(), 0700);
    // Removal errors are ignored.
    std::filesystem::remove_all(path, ec);
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    // istreambuf_iterator reads raw bytes up to end of file without skipping whitespace; the
    // braces give the end iterator.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // trunc replaces an existing file. A failed open also leaves the stream bad, so the check
    // below catches both.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

std::string readText(const std::string& path)
{
    // A failed read has already been reported and yields an empty string.
    const std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

bool fileExists(const std::string& path)
{
    struct stat st;
    // stat follows links, so a dangling link counts as absent; any stat error, such as a denied
    // folder, also gives false.
    return ::stat(path.c_str(), &st) == 0;
}

std::string fixture(const std::string& name)
{
    return std::string(BRISKTUNE_TEST_DATA_DIR) + "/" + name;
}

std::string copyFile(const std::string& from, const std::string& to)
{
    std::error_code code;
    const std::filesystem::path parent = std::filesystem::path(to).parent_path();
    // A bare file name has an empty parent, and no folder is needed for it.
    if (!parent.empty())
        std::filesystem::create_directories(parent, code);
    // The copy is skipped when making the folders failed, so code holds the first error.
    if (!code)
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, code);
    EXPECT_FALSE(code) << "copying " << from << " to " << to << ": " << code.message();
    // to is returned even after a failure, so calls can be chained.
    return to;
}

std::string copyFixture(const std::string& name, const std::string& to)
{
    return copyFile(fixture(name), to);
}

std::string RunInChild(const std::function<std::string()>& prepare, const std::function<std::string()>& work)
{
    // ends[0] is the read end and ends[1] the write end.
    int ends[2];
    if (pipe(ends) != 0)
        return std::string("pipe: ") + strerror(errno);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return std::string("fork: ") + strerror(errno);
    }
    if (child == 0) {
        close(ends[0]);
        const std::string setUp = prepare();
        // work runs only when prepare returned "", so a prepare result of "x" comes back as "SETUP
        // x".
        const std::string text = setUp.empty() ? work() : "SETUP " + setUp;
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(ends[1], text.data() + done, text.size() - done);
            // On a write error the parent gets whatever text was sent so far.
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // _exit skips atexit handlers and stdio flushing, so the child does not run cleanup it
        // inherited from the test process.
        _exit(0);
    }
    // The parent must drop its copy of the write end, or read would never see end of file.
    close(ends[1]);
    std::string text;
    char buffer[4096];
    // Reading stops at end of file or at an error.
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    int status = 0;
    // Waiting reaps the child. Its status is not checked, so a crash shows only as short or empty
    // text.
    waitpid(child, &status, 0);
    return text;
}

std::string RunUnprivileged(const std::function<std::string()>& work)
{
    return RunInChild(
        [] {
            // A non-root user is already unprivileged. Root drops supplementary groups first, then
            // the group, then the user, because after setuid it could no longer change the others.
            // errno comes from the call that failed.
            const bool unprivileged =
                geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
            return unprivileged ? std::string() : std::string("cannot become nobody: ") + strerror(errno);
        },
        work);
}

}  // namespace testsupport
