// The inputs of brisktune-cli: what a folder PATH stands for, what a file that cannot
// be looked at is told, and one file named by several paths taken once.
#include "cli/input_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conversion/file_paths.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// "path -> failure" per input, one a line, for comparing whole lists at once.
std::string listed(const std::vector<InputFile>& inputs)
{
    std::string text;
    for (const InputFile& input : inputs)
        text += input.path + " -> " + (input.failure.empty() ? "ok" : input.failure) + "\n";
    return text;
}

}  // namespace

// A link that loops, a hard link and a linked folder name files that are there: the
// loop is told, not skipped; a file reached by a second path is taken once.
TEST(InputFiles, AFileIsTakenOnceWhateverPathNamesItAndALoopIsTold)
{
    TempDir dir;
    const std::string in = dir.file("in é");
    fs::create_directories(in + "/sub");
    testsupport::copyFixture("tone-44100-stereo.m4a", in + "/a.m4a");
    fs::create_hard_link(in + "/a.m4a", in + "/sub/hard.m4a");
    fs::create_symlink("loop.m4a", in + "/loop.m4a");
    fs::create_directory_symlink(in, dir.file("linked"));

    const std::vector<InputFile> inputs =
        CollectInputFiles({in, dir.file("linked/a.m4a"), in + "/sub/hard.m4a", in + "/loop.m4a"}, true);
    EXPECT_EQ(listed(inputs), in + "/a.m4a -> ok\n" + in + "/loop.m4a -> Too many levels of symbolic links\n");
}

// A file behind a folder the user may not enter says "Permission denied", named
// directly or met in a folder PATH, one line each; a folder that cannot be listed is
// one line of its own. Run as a user without privileges (root enters everything).
TEST(InputFiles, AFileOrFolderThatMayNotBeReachedSaysPermissionDenied)
{
    TempDir dir;
    fs::permissions(dir.path, fs::perms::all);
    const std::string locked = dir.file("locked");
    fs::create_directories(locked);
    testsupport::copyFixture("tone-44100-stereo.m4a", locked + "/x.m4a");
    fs::permissions(locked, fs::perms::none);
    const std::string in = dir.file("in");
    fs::create_directories(in + "/closed");
    fs::permissions(in, fs::perms::all);
    fs::permissions(in + "/closed", fs::perms::none);
    fs::create_symlink(locked + "/x.m4a", in + "/linked.m4a");

    const std::string shown = testsupport::RunUnprivileged([&] {
        if (access(locked.c_str(), X_OK) == 0)
            return std::string("the locked folder is open to this user");
        return listed(CollectInputFiles({locked + "/x.m4a", in}, true));
    });
    EXPECT_EQ(shown, locked + "/x.m4a -> Permission denied\n" + in + "/closed/ -> Permission denied\n" + in +
                         "/linked.m4a -> Permission denied\n");
}
