// Path helpers shared by the window and brisktune-cli: name and folder parts, the
// source extensions, and the write probe that must never cut or leave a file.
#include "conversion/file_paths.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "platform/part_file.h"
#include "support/test_support.h"

using testsupport::fileExists;

TEST(FilePaths, NameAndFolderSplitAtTheLastSlash)
{
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"/music/song.m4a", "song.m4a", "/music/"},
        {"/a b/\"q\" 'x'/Grüße.aac", "Grüße.aac", "/a b/\"q\" 'x'/"},
        {"song.m4a", "song.m4a", ""},
        {"/song.m4a", "song.m4a", "/"},
        {"/music/", "", "/music/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameOf(c.path), c.name) << c.path;
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    }
}

TEST(FilePaths, AudioExtensionsInAnyAsciiCase)
{
    for (const char* name :
         {"a.aac", "a.m4a", "a.mp4", "A.AAC", "b.M4a", "/x/Grüße.Mp4", ".aac", "Book 1.m4b", "/Hörbuch/Kapitel.M4B",
          "ring.m4r", "RING.M4R", "clip.3gp", "CLIP.3GP", "clip.3Gp", "clip.3g2", "CLIP.3G2", "/a.m4a/b.3gp", ".3g2"})
        EXPECT_TRUE(HasAudioExtension(name)) << name;
    for (const char* name : {"a.mp3", "a.aac.txt", "aac", "", "a.m4v", "a.3gpp", "a.3gp2", "a.3ga", "a.3g", "3gp",
                             "a.m4b.part", "a.m4p", "a.mp4a", "a.flac",
                             "a.\xC3\xA0"
                             "ac",
                             "/x.aac/readme", "/x.m4b/", "a.3gp "})
        EXPECT_FALSE(HasAudioExtension(name)) << name;
}

// An output name is its source's name less four bytes, so every extension taken is
// four bytes long; and each is taken in upper case too.
TEST(FilePaths, EverySourceExtensionIsFourBytesAndTakenInUpperCase)
{
    ASSERT_EQ(std::size(kAudioExtensions), 7u);
    for (const std::string extension : kAudioExtensions) {
        EXPECT_EQ(extension.size(), 4u) << extension;
        std::string upper = extension;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(HasAudioExtension("/m/song" + upper)) << upper;
        EXPECT_NE(std::string(kAudioFileKinds).find(extension), std::string::npos) << extension;
    }
}

TEST(FilePaths, WriteProbeLeavesNoFileBehindAndNeverCutsOne)
{
    testsupport::TempDir dir;
    const std::string fresh = dir.file("new 'file' ö.mp3");
    EXPECT_EQ(WriteProblem(fresh), "");
    EXPECT_FALSE(fileExists(fresh)) << "a probe file made here is removed again";

    const std::string old = dir.file("old.mp3");
    testsupport::writeFile(old, {'o', 'l', 'd'});
    EXPECT_EQ(WriteProblem(old), "");
    EXPECT_EQ(testsupport::readFile(old), (std::vector<uint8_t>{'o', 'l', 'd'}));

    testsupport::writeFile(dir.file("a file"), {'x'});
    EXPECT_EQ(WriteProblem(dir.file("a file/out.mp3")), "Not a directory");
    EXPECT_EQ(WriteProblem(dir.file("missing/out.mp3")), "No such file or directory");
}

// WriteProblem never opens the name it checks: a FIFO there would hold an open for
// writing until a reader came, a device would be acted on, and a link to nothing would
// get a file made at its target. What lies there is left as it was.
TEST(FilePaths, WriteProbeOpensNothingButChecksWhatLiesAtTheName)
{
    testsupport::TempDir dir;
    const std::string fifo = dir.file("fifo \xC3\xB6.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir.file("to fifo.mp3"));
    std::filesystem::create_directories(dir.file("folder.mp3"));
    const std::string old = dir.file("old.mp3");
    testsupport::writeFile(old, {'o', 'l', 'd'});
    std::filesystem::create_symlink(old, dir.file("to old.mp3"));
    std::filesystem::create_symlink(dir.file("nowhere.mp3"), dir.file("dangling.mp3"));
    struct Case {
        std::string path;
        const char* problem;
    } cases[] = {
        {fifo, "not a regular file"},        {dir.file("to fifo.mp3"), "not a regular file"},
        {"/dev/null", "not a regular file"}, {dir.file("folder.mp3"), "Is a directory"},
        {dir.file("to old.mp3"), ""},        {dir.file("dangling.mp3"), ""},
    };
    for (const Case& c : cases) {
        // A check that waits on the FIFO fails here rather than holding the test: a
        // reader is opened to let it go.
        auto check = std::async(std::launch::async, [&] { return WriteProblem(c.path); });
        if (check.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            check.wait();
            close(reader);
            ADD_FAILURE() << c.path << ": the check waited on the FIFO";
            continue;
        }
        EXPECT_EQ(check.get(), c.problem) << c.path;
    }
    struct stat info {};
    EXPECT_TRUE(lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_EQ(testsupport::readFile(old), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.mp3"))) << "made at a dangling link's target";
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling.mp3")));
}

// A symbolic link at an output name is followed only where the kernel's
// protected_symlinks rule would follow it, whatever that setting is here: in a sticky,
// world-writable folder only a link of the writing user or of the folder's owner. The
// write check and the part file's opener agree on every link; a refused one leaves its
// target as it was.
TEST(FilePaths, ALinkAtTheOutputNameIsFollowedOnlyWhereTheKernelRuleAllows)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a link of another user is made with lchown, which needs root";
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t linkOwner;
        uid_t folderOwner;
        bool chained;  // the output name is a link of ours to the shared folder's link
        bool refused;
    } cases[] = {
        {"another user's link in a sticky shared folder", 01777, kOther, 0, false, true},
        {"our link to another user's there", 01777, kOther, 0, true, true},
        {"our own link in a sticky shared folder", 01777, 0, 0, false, false},
        {"another user's link in a folder that is not sticky", 0777, kOther, 0, false, false},
        {"the folder owner's link in a sticky shared folder", 01777, kOther, kOther, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string victim = dir.file("victim.mp3"), shared = dir.file("shared/");
        testsupport::writeFile(victim, {'v'});
        ASSERT_TRUE(std::filesystem::create_directory(shared));
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        const std::string planted = shared + "song.mp3";
        ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
        ASSERT_EQ(lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);
        const std::string output = c.chained ? dir.file("song.mp3") : planted;
        if (c.chained) {
            ASSERT_EQ(symlink(planted.c_str(), output.c_str()), 0);
        }

        EXPECT_EQ(WriteProblem(output), c.refused
                                            ? planted + " is a symbolic link owned by another user in a shared folder; "
                                                        "remove it or choose another output folder"
                                            : "");
        platform::PartFile part;
        const int opened = platform::openPartFile(output, part);
        if (c.refused) {
            EXPECT_EQ(opened, EACCES);
            EXPECT_EQ(part.refusedLink, planted);
            EXPECT_EQ(part.descriptor, -1);
        } else {
            ASSERT_EQ(opened, 0);
            EXPECT_EQ(part.finalPath, victim) << "the part file goes beside the link's target";
            EXPECT_EQ(platform::endPartFile(part, platform::PartEnd::Failed), 0);
        }
        EXPECT_EQ(testsupport::readFile(victim), (std::vector<uint8_t>{'v'}));
        EXPECT_TRUE(std::filesystem::is_symlink(planted));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), c.chained ? 4u : 3u) << "a part file was left";
    }
}
