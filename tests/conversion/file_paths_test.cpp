// Path helpers shared by the window and brisktune-cli: name and folder parts, the
// source extensions, and the write probe that must never cut or leave a file.
#include "conversion/file_paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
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
