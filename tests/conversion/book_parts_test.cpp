// An audiobook's chapters planned into MP3s: their ranges, titles and file names.
#include "conversion/book_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a chapter from only its start, end and title, so each case below fits on one line.
MediaChapter chapter(double start, double end, const char* title)
{
    MediaChapter c;
    c.start = start;
    c.end = end;
    c.title = title;
    return c;
}

}  // namespace

// Traced from the cases: the first part is pulled back to 0, a gap joins the part before it (A
// runs from 0 to 2), and the last part reaches the book's end. An untitled chapter is named
// "Chapter N" by its place. A chapter starting past the end is dropped, and one running past it is
// clipped. A 150 s chapter with a 60 s limit is cut into ceil(150/60) = 3 parts of 50 s. A FAT
// title that is all dots falls back to "Chapter" in the file name, while its title stays "...".
TEST(BookParts, ChaptersBecomePartsThatCoverTheBookInOrder)
{
    struct Expected {
        double start, end;
        const char* fileName;
        const char* title;
    };
    struct Case {
        const char* what;
        std::vector<MediaChapter> chapters;
        double seconds;
        BookSplit split;
        std::vector<Expected> parts;
    };
    const Case cases[] = {
        {"three chapters",
         {chapter(0, 1.5, "Opening"), chapter(1.5, 3.2, "Part 2/3: The Middle"), chapter(3.2, 5, "Ending")},
         5.0,
         {},
         {{0, 1.5, "01 - Opening.mp3", "Opening"},
          {1.5, 3.2, "02 - Part 2_3: The Middle.mp3", "Part 2/3: The Middle"},
          {3.2, 5.0, "03 - Ending.mp3", "Ending"}}},
        {"a first chapter after 0, a gap, a last one short of the end, an untitled one",
         {chapter(0.5, 1, "A"), chapter(2, 3, ""), chapter(3, 4, "C")},
         6.0,
         {},
         {{0, 2, "01 - A.mp3", "A"}, {2, 3, "02 - Chapter 2.mp3", "Chapter 2"}, {3, 6, "03 - C.mp3", "C"}}},
        {"a chapter past the book's end is left out",
         {chapter(0, 2, "A"), chapter(2, 9, "B"), chapter(12, 13, "C")},
         10.0,
         {},
         {{0, 2, "01 - A.mp3", "A"}, {2, 10, "02 - B.mp3", "B"}}},
        {"long chapters cut into equal parts of at most 60 s",
         {chapter(0, 150, "Long"), chapter(150, 170, "Short")},
         170.0,
         {60, false},
         {{0, 50, "01 - Long (1_3).mp3", "Long (1/3)"},
          {50, 100, "02 - Long (2_3).mp3", "Long (2/3)"},
          {100, 150, "03 - Long (3_3).mp3", "Long (3/3)"},
          {150, 170, "04 - Short.mp3", "Short"}}},
        {"names for a FAT stick",
         {chapter(0, 1, "Who? \"Me\" <here> | a*b\\c:d. "), chapter(1, 2, "...")},
         2.0,
         {0, true},
         {{0, 1, "01 - Who_ _Me_ _here_ _ a_b_c_d.mp3", "Who? \"Me\" <here> | a*b\\c:d. "},
          {1, 2, "02 - Chapter.mp3", "..."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<BookPart> parts = PlanBookParts(c.chapters, c.seconds, c.split);
        ASSERT_EQ(parts.size(), c.parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(parts[i].start, c.parts[i].start);
            EXPECT_DOUBLE_EQ(parts[i].end, c.parts[i].end);
            EXPECT_EQ(parts[i].fileName, c.parts[i].fileName);
            EXPECT_EQ(parts[i].title, c.parts[i].title);
            // Numbers count parts from 1, not chapters: the long case gives four parts from two
            // chapters.
            EXPECT_EQ(parts[i].number, static_cast<int>(i + 1));
            EXPECT_EQ(parts[i].count, static_cast<int>(c.parts.size()));
        }
    }
    // An empty plan is how a book is kept as a single MP3.
    EXPECT_TRUE(PlanBookParts({}, 100, {}).empty()) << "a book without chapters is one MP3";
}

TEST(BookParts, NumbersArePaddedToTheCount)
{
    std::vector<MediaChapter> chapters;
    for (int i = 0; i < 120; ++i)
        chapters.push_back(chapter(i, i + 1, "c"));
    // With 120 parts the count has three digits, so the numbers are padded to three digits: "001".
    const std::vector<BookPart> parts = PlanBookParts(chapters, 120, {});
    ASSERT_EQ(parts.size(), 120u);
    EXPECT_EQ(parts[0].fileName, "001 - c.mp3");
    EXPECT_EQ(parts[119].fileName, "120 - c.mp3");
}

TEST(BookParts, TitlesAreMadeSafeForFileNames)
{
    struct Case {
        std::string title;
        bool fat;
        std::string safe;
    };
    // Without fat, '/' and control characters become '_' and a leading dot goes, while ':', '"'
    // and '?' stay. With fat those become '_' too, and trailing dots and blanks are stripped. The
    // last case is 182 bytes (170 'a' and six two-byte é). It must come out as 180 bytes: the
    // sixth é is dropped whole, never split.
    const Case cases[] = {
        {"a/b", false, "a_b"},
        {"tab\there\nnew", false, "tab_here_new"},
        {".hidden", false, "hidden"},
        {"Kapitel: Über \"Zeit\"?", false, "Kapitel: Über \"Zeit\"?"},
        {"Kapitel: Über \"Zeit\"?", true, "Kapitel_ Über _Zeit__"},
        {"end. . ", true, "end"},
        {std::string(170, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false,
         std::string(170, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFileTitle(c.title, c.fat), c.safe) << c.title;
}
