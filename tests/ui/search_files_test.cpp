// Walking folders for files: order, stop answers, links, awkward names, limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/file_helpers.h"
#include "ui/search_files.h"

namespace {

// What the callback saw, and which paths it answers "stop" for. The callback is a
// plain function, so the record it fills lives for the duration of one walk.
struct Walk {
    std::vector<std::string> reported;
    std::set<std::string> stopAt;
};
Walk* currentWalk = nullptr;

int32_t recordFile(const char* path)
{
    currentWalk->reported.push_back(path);
    return currentWalk->stopAt.count(path) ? 1 : 0;
}

std::vector<std::string> walk(const std::string& folder, int32_t thisFolderOnly, std::set<std::string> stopAt = {})
{
    Walk record;
    record.stopAt = std::move(stopAt);
    currentWalk = &record;
    SearchFiles(folder.c_str(), recordFile, thisFolderOnly);
    currentWalk = nullptr;
    return record.reported;
}

void makeFolder(const std::string& path)
{
    ASSERT_EQ(mkdir(path.c_str(), 0777), 0) << path;
}

void touch(const std::string& path)
{
    testsupport::writeFile(path, {'x'});
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

struct Tree : ::testing::Test {
    // root/
    //   a song.m4a, "quoted" 'name' ü.aac, link to a.m4a -> a song.m4a
    //   sub one/        x.aac  deeper/z.mp4  back up -> root (a loop)
    //   Ordner ä/       y.aac
    //   empty/
    //   dangling -> nowhere
    void SetUp() override
    {
        root = temp.path + "tree ü \"q\" 'x'/";
        makeFolder(root);
        touch(root + "a song.m4a");
        touch(root + "\"quoted\" 'name' ü.aac");
        ASSERT_EQ(symlink("a song.m4a", (root + "link to a.m4a").c_str()), 0);
        makeFolder(root + "sub one");
        touch(root + "sub one/x.aac");
        makeFolder(root + "sub one/deeper");
        touch(root + "sub one/deeper/z.mp4");
        ASSERT_EQ(symlink("..", (root + "sub one/back up").c_str()), 0);
        makeFolder(root + "Ordner ä");
        touch(root + "Ordner ä/y.aac");
        makeFolder(root + "empty");
        ASSERT_EQ(symlink("nowhere", (root + "dangling").c_str()), 0);
    }
    std::vector<std::string> topFiles() const
    {
        return sorted(
            {root + "a song.m4a", root + "\"quoted\" 'name' ü.aac", root + "link to a.m4a", root + "dangling"});
    }
    std::vector<std::string> allFiles() const
    {
        std::vector<std::string> all = topFiles();
        for (const char* f : {"sub one/x.aac", "sub one/deeper/z.mp4", "Ordner ä/y.aac"})
            all.push_back(root + f);
        return sorted(all);
    }
    testsupport::TempDir temp;
    std::string root;
};

TEST_F(Tree, ReportsEveryFileOnceDepthFirstAndEndsDespiteALinkLoop)
{
    const std::vector<std::string> reported = walk(root, 0);
    EXPECT_EQ(sorted(reported), allFiles()) << "missing, extra or repeated files";
    // Depth first: each folder's files form one unbroken run, a sub-folder's inside
    // its parent's.
    auto runOf = [&](const std::string& prefix) {
        std::vector<size_t> at;
        for (size_t i = 0; i < reported.size(); ++i)
            if (reported[i].rfind(prefix, 0) == 0)
                at.push_back(i);
        return at;
    };
    for (const char* folder : {"sub one/", "Ordner ä/", "sub one/deeper/"}) {
        const std::vector<size_t> at = runOf(root + folder);
        ASSERT_FALSE(at.empty()) << folder;
        EXPECT_EQ(at.back() - at.front() + 1, at.size()) << folder << " is not walked in one go";
    }
    for (const std::string& path : reported) {
        struct stat info;
        if (stat(path.c_str(), &info) == 0) {
            EXPECT_FALSE(S_ISDIR(info.st_mode)) << "a folder was reported: " << path;
        }
        EXPECT_EQ(path.find("/./"), std::string::npos);
        EXPECT_EQ(path.find("/../"), std::string::npos);
        EXPECT_EQ(path.find("//"), std::string::npos);
    }
}

TEST_F(Tree, AFoldersFilesComeFirstThenItsSubfoldersAsAFileManagerShowsThem)
{
    const std::vector<std::string> expected = {
        root + "\"quoted\" 'name' ü.aac", root + "a song.m4a", root + "dangling", root + "link to a.m4a",
        root + "Ordner ä/y.aac",  // "empty" comes before it and holds nothing
        root + "sub one/x.aac",
        root + "sub one/deeper/z.mp4",  // "back up" leads to the root, walked already
    };
    EXPECT_EQ(walk(root, 0), expected);
}

// Files made in an order of their own: whatever order the file system keeps them in,
// the walk reports them case-blind with numbers by value, each folder's files before
// its sub-folders, and the sub-folders in the same order.
TEST(SearchFilesOrder, NumbersByValueCaseBlindFilesBeforeSubfolders)
{
    testsupport::TempDir temp;
    const std::string root = temp.path + "Album/";
    makeFolder(root);
    for (const char* name : {"Track 10.m4a", "track 2.m4a", "Track 1.m4a", "b.m4a", "A.m4a", "track 2 (live).m4a",
                             "Track.m4a", "10 intro.aac", "9 intro.aac"})
        touch(root + name);
    for (const char* folder : {"CD 10", "cd 2", "CD 1"}) {
        makeFolder(root + folder);
        touch(root + folder + "/Track 11.m4a");
        touch(root + folder + "/track 3.m4a");
    }
    makeFolder(root + "cd 2/Bonus 12");
    makeFolder(root + "cd 2/bonus 4");
    touch(root + "cd 2/Bonus 12/x.m4a");
    touch(root + "cd 2/bonus 4/x.m4a");
    std::vector<std::string> expected;
    for (const char* name :
         {"9 intro.aac", "10 intro.aac", "A.m4a", "b.m4a", "Track.m4a", "Track 1.m4a", "track 2.m4a",
          "track 2 (live).m4a", "Track 10.m4a", "CD 1/track 3.m4a", "CD 1/Track 11.m4a", "cd 2/track 3.m4a",
          "cd 2/Track 11.m4a", "cd 2/bonus 4/x.m4a", "cd 2/Bonus 12/x.m4a", "CD 10/track 3.m4a", "CD 10/Track 11.m4a"})
        expected.push_back(root + name);
    EXPECT_EQ(walk(root, 0), expected);
    EXPECT_EQ(walk(root, 1), std::vector<std::string>(expected.begin(), expected.begin() + 9));
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Each pair in the order a file manager shows it; the comparison must say so both
// ways round, and every name equals itself alone.
TEST(SearchFilesOrder, CompareFileNamesTable)
{
    const struct {
        const char* first;
        const char* second;
    } cases[] = {
        {"2.m4a", "10.m4a"},
        {"Track 2.m4a", "track 10.m4a"},
        {"track 2.m4a", "Track 10.m4a"},
        {"track 9 z.m4a", "track 10 a.m4a"},
        {"track 2 a.m4a", "track 2 b.m4a"},
        {"a.m4a", "B.m4a"},
        {"B.m4a", "c.m4a"},
        {"1 song.m4a", "a song.m4a"},  // digits before letters
        {"Track.m4a", "Track 2.m4a"},  // the shorter stem first: '.' before everything
        {"Song.m4a", "Song (2).m4a"},
        {"event.c", "event.h"},
        {"event.h", "eventgenerator.c"},
        {"Track", "Track 2"},
        {"x 9999999999999999999999.m4a", "x 12345678901234567890123.m4a"},  // past 64 bits
        {"x 007.m4a", "x 8.m4a"},
        // Equal but for case or leading zeros: by the bytes.
        {"ABC.m4a", "abc.m4a"},
        {"Track 02.m4a", "Track 2.m4a"},
        {"007", "07"},
        {"07", "7"},
        {"track 02.m4a", "Track 3.m4a"},
        // Case-blind beyond ASCII: the byte order would give the opposite.
        {"\xC3\xBC"
         "ber a.m4a",
         "\xC3\x9C"
         "ber b.m4a"},                            // über a, Über b
        {"łódź.m4a", "Łąka.m4a"},                 // ł = Ł; ó (U+00F3) before ą (U+0105)
        {"яблоко.m4a", "Яма.m4a"},                // я = Я; б before м
        {"αλφα.m4a", "Ωμέγα.m4a"},                // α before ω, Ω = ω
        {"Zebra.m4a", "Ärger.m4a"},               // other letters by code point
        {"ok.m4a", "\xFF.m4a"},                   // a byte that is not UTF-8
        {"\xC3.m4a", "\xFF.m4a"},                 // a cut sequence stands for its byte
        {"Track 2 - ω.m4a", "track 10 - Α.m4a"},  // numbers first, then letters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " | " + c.second);
        EXPECT_EQ(sign(ui::CompareFileNames(c.first, c.second)), -1);
        EXPECT_EQ(sign(ui::CompareFileNames(c.second, c.first)), 1);
        EXPECT_EQ(ui::CompareFileNames(c.first, c.first), 0);
        EXPECT_EQ(ui::CompareFileNames(c.second, c.second), 0);
    }

    // One consistent order: sorted from any starting order, the same list comes out.
    const std::vector<std::string> ordered = {"1.m4a",     "01 b.m4a", "2.m4a",   "002 a.m4a", "2 a.m4a",  "10.m4a",
                                              "a.m4a",     "A 1.m4a",  "a 2.m4a", "A 10.m4a",  "a10.m4a",  "B.m4a",
                                              "b.m4a.bak", "b 2.m4a",  "z.m4a",   "Ärger.m4a", "ärger.m4a"};
    std::vector<std::string> shuffled(ordered.rbegin(), ordered.rend());
    std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> sortedNames = shuffled;
        std::sort(sortedNames.begin(), sortedNames.end(),
                  [](const std::string& a, const std::string& b) { return ui::CompareFileNames(a, b) < 0; });
        EXPECT_EQ(sortedNames, ordered);
        std::next_permutation(shuffled.begin(), shuffled.end());
    }
}

TEST_F(Tree, ThisFolderOnlyAndTheTrailingSlashAreOptional)
{
    const std::string bare = root.substr(0, root.size() - 1);
    EXPECT_EQ(sorted(walk(root, 1)), topFiles());
    EXPECT_EQ(sorted(walk(bare, 1)), topFiles());
    EXPECT_EQ(sorted(walk(bare, 0)), allFiles());
    EXPECT_EQ(walk(bare, 0), walk(root, 0)) << "the same paths in the same order either way";
}

TEST_F(Tree, AStopEndsOnlyTheFolderThatHoldsTheFile)
{
    touch(root + "sub one/x2.aac");
    touch(root + "sub one/x3.aac");
    const std::vector<std::string> everything = walk(root, 0);
    // Stop at whichever file of "sub one" comes first: its other files and what
    // follows in that folder are not taken, everything else still is.
    std::string first;
    for (const std::string& p : everything)
        if (p.rfind(root + "sub one/", 0) == 0 && p.find("/deeper/") == std::string::npos) {
            first = p;
            break;
        }
    ASSERT_FALSE(first.empty());
    const std::vector<std::string> stopped = walk(root, 0, {first});
    int inSubOne = 0;
    for (const std::string& p : stopped) {
        if (p.rfind(root + "sub one/", 0) == 0 && p.find("/deeper/") == std::string::npos)
            ++inSubOne;
    }
    EXPECT_EQ(inSubOne, 1);
    for (const std::string& p : everything) {
        if (p.rfind(root + "sub one/", 0) != 0) {
            EXPECT_NE(std::find(stopped.begin(), stopped.end(), p), stopped.end())
                << "lost outside the stopped folder: " << p;
        }
    }

    // A stop at the top level ends the whole walk's top folder: one top-level file.
    std::string firstTop;
    for (const std::string& p : everything)
        if (p.find('/', root.size()) == std::string::npos) {
            firstTop = p;
            break;
        }
    const std::vector<std::string> topStopped = walk(root, 0, {firstTop});
    EXPECT_EQ(topStopped.back(), firstTop);
    EXPECT_EQ(std::count_if(topStopped.begin(), topStopped.end(),
                            [&](const std::string& p) { return p.find('/', root.size()) == std::string::npos; }),
              1);
}

TEST_F(Tree, UnlistableFoldersAreSkippedSilently)
{
    EXPECT_TRUE(walk(root + "missing/", 0).empty());
    EXPECT_TRUE(walk(root + "a song.m4a", 0).empty()) << "a file is no folder";
    SearchFiles(root.c_str(), nullptr, 0);  // no callback: nothing to do, no crash
    // As a user who may not list it (root lists everything).
    ASSERT_EQ(chmod(temp.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod((root + "sub one").c_str(), 0), 0);
    const std::string reported = testsupport::RunUnprivileged([&] {
        std::string lines;
        for (const std::string& p : sorted(walk(root, 0)))
            lines += p + "\n";
        return lines;
    });
    ASSERT_EQ(chmod((root + "sub one").c_str(), 0755), 0);
    std::string expected;
    for (const std::string& p : allFiles())
        if (p.rfind(root + "sub one/", 0) != 0)
            expected += p + "\n";
    EXPECT_EQ(reported, expected);
}

TEST(SearchFilesLimits, PathsLongerThan1023BytesAreLeftOutNotCut)
{
    testsupport::TempDir temp;
    // Nest folders until the folder path is about 990 bytes long.
    std::string folder = temp.path;
    while (folder.size() < 990 - 101) {
        folder += std::string(100, 'd') + "/";
        makeFolder(folder);
    }
    folder += std::string(990 - folder.size() - 1, 'e') + "/";
    makeFolder(folder);
    ASSERT_EQ(folder.size(), 990u);
    const std::string fits = folder + std::string(1023 - 990, 'f');     // 1023 bytes
    const std::string tooLong = folder + std::string(1024 - 990, 'g');  // 1024 bytes
    touch(fits);
    touch(tooLong);
    makeFolder(folder + std::string(40, 'h'));
    touch(folder + std::string(40, 'h') + "/inside");
    EXPECT_EQ(walk(temp.path, 0), std::vector<std::string>{fits});
}

}  // namespace
