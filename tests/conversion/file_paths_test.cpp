// Path helpers shared by the window and brisktune-cli: name and folder parts, the
// source extensions, and the write probe that must never cut or leave a file.
#include "conversion/file_paths.h"

#include <gtest/gtest.h>

#include <string>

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
    for (const char* name : {"a.aac", "a.m4a", "a.mp4", "A.AAC", "b.M4a", "/x/Grüße.Mp4", ".aac"})
        EXPECT_TRUE(HasAudioExtension(name)) << name;
    for (const char* name : {"a.mp3", "a.aac.txt", "aac", "a.m4b", "",
                             "a.\xC3\xA0"
                             "ac",
                             "/x.aac/readme"})
        EXPECT_FALSE(HasAudioExtension(name)) << name;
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
