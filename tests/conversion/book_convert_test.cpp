// Audiobooks end to end through ConvertEntry (the real faad, tonekit.so, lame_enc.so):
// chapters carried into the MP3 as ID3v2 chapter frames, and a book split into one MP3
// per chapter, each holding exactly its chapter's samples. The fixture,
// book-chapters.m4b, is 220,500 samples (5 s) of the 44.1 kHz chirps with chapters at
// 0, 1.5 and 3.2 s ("Opening", "Part 2/3: The Middle", "Ending"), the book's tags and
// a JPEG cover; book-nero-chapters.m4b is the same book whose only chapters are Nero's
// list (starts and titles, no ends), its last title "Finalé" in Latin-1, which reads
// "Final\uFFFD"; book-no-chapters.m4b is a book without any.
#include <gtest/gtest.h>

#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/book_parts.h"
#include "conversion/convert_entry.h"
#include "conversion/private_temp.h"
#include "conversion/tonekit_binding.h"
#include "entry_test_base.h"
#include "mp3_tag_probe.h"
#include "platform/program_path.h"
#include "support/sound_check.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::TempDir;

namespace {

constexpr size_t kBookFrames = 220500;
constexpr double kFrameSeconds = 1152.0 / 44100;  // one MP3 frame

struct Chapter {
    double start, end;
    const char* title;
};
const Chapter kChapters[] = {{0, 1.5, "Opening"}, {1.5, 3.2, "Part 2/3: The Middle"}, {3.2, 5.0, "Ending"}};
// book-nero-chapters.m4b's last title: its byte that is not UTF-8 as U+FFFD.
constexpr char kNeroLastTitle[] = "Final\xEF\xBF\xBD";

// The progress function has no context: the stop a test asks for is kept here.
struct StopAt {
    int percent = 0;  // the first percentage answered with 0; 0: never stop
    bool stopped = false;
} stopAt;

int32_t stoppingProgress(int32_t percent)
{
    if (stopAt.percent && percent >= stopAt.percent)
        stopAt.stopped = true;
    return stopAt.stopped ? 0 : 1;
}

class BookConvertTest : public EntryTestBase {
protected:
    void SetUp() override
    {
        EntryTestBase::SetUp();
        stopAt = StopAt();
    }

    // Converts the fixture, placed under a name with blanks, quotes and non-ASCII
    // letters, into "Hörbuch 'Tiny'.mp3" (or that book's folder).
    ConvertResult convert(const std::string& fixtureName, bool split, const BookSplit& how = BookSplit(),
                          bool keepStopped = false)
    {
        source = testsupport::copyFixture(fixtureName, dir.file("in \"q\"/" + fixtureName));
        output = dir.file("Hörbuch 'Tiny'.mp3");
        ConvertRequest request = requestFor(source, output);
        request.encoderStreams = 2;
        request.splitChapters = split;
        request.split = how;
        request.keepStopped = keepStopped;
        request.progress = stoppingProgress;
        return ConvertEntry(request);
    }

    // The left channel of the whole book's MP3 from sample `from` on, `frames` long:
    // each part must be that stretch of it (encoded on its own, so not bit for bit).
    std::vector<float> bookLeft(size_t from, size_t frames)
    {
        if (wholeLeft.empty()) {
            const ConvertResult whole = convert("book-chapters.m4b", false);
            EXPECT_EQ(whole.outcome, ConvertOutcome::Converted) << whole.reason;
            wholeLeft = soundcheck::Channel(soundcheck::DecodeMp3(output), 0);
            EXPECT_EQ(wholeLeft.size(), kBookFrames);
            fs::remove(output);
        }
        from = std::min(from, wholeLeft.size());
        frames = std::min(frames, wholeLeft.size() - from);
        return std::vector<float>(wholeLeft.begin() + long(from), wholeLeft.begin() + long(from + frames));
    }

    void carriesItsChapters(const char* fixture, const char* lastTitle);

    TempDir dir;
    std::string source;
    std::string output;
    std::vector<float> wholeLeft;
};

size_t sampleAt(double seconds)
{
    return static_cast<size_t>(std::llround(seconds * 44100));
}

}  // namespace

// A book converted whole keeps its chapters: one CHAP frame each with its title, in
// milliseconds of the MP3's own timeline, and one top-level ordered CTOC naming them.
// Chapters given by their starts alone end where the next starts, the last at the end;
// a title that is not UTF-8 keeps its letters that are.
TEST_F(BookConvertTest, AWholeBookCarriesItsChaptersAsChapterFrames)
{
    carriesItsChapters("book-chapters.m4b", kChapters[2].title);
    carriesItsChapters("book-nero-chapters.m4b", kNeroLastTitle);
}

void BookConvertTest::carriesItsChapters(const char* fixture, const char* lastTitle)
{
    SCOPED_TRACE(fixture);
    const ConvertResult result = convert(fixture, false);
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    ASSERT_EQ(result.outputs, std::vector<std::string>{output});
    const soundcheck::DecodedSound sound = soundcheck::DecodeMp3(output);
    EXPECT_EQ(sound.frames(), kBookFrames);

    TagLib::MPEG::File mp3(output.c_str(), false);
    TagLib::ID3v2::Tag* tag = mp3.ID3v2Tag(false);
    ASSERT_NE(tag, nullptr);
    const TagLib::ID3v2::FrameList chapters = tag->frameList("CHAP");
    ASSERT_EQ(chapters.size(), 3u);
    std::vector<std::string> ids;
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        auto* chapter = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(chapters[static_cast<unsigned>(k)]);
        ASSERT_NE(chapter, nullptr);
        ids.push_back(
            chapter->elementID().data() ? std::string(chapter->elementID().data(), chapter->elementID().size()) : "");
        EXPECT_NEAR(chapter->startTime() / 1000.0, kChapters[k].start, kFrameSeconds);
        EXPECT_NEAR(chapter->endTime() / 1000.0, kChapters[k].end, kFrameSeconds);
        const TagLib::ID3v2::FrameList titles = chapter->embeddedFrameList("TIT2");
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles.front()->toString().to8Bit(true), k == 2 ? lastTitle : kChapters[k].title);
    }
    const TagLib::ID3v2::FrameList tocs = tag->frameList("CTOC");
    ASSERT_EQ(tocs.size(), 1u);
    auto* toc = dynamic_cast<TagLib::ID3v2::TableOfContentsFrame*>(tocs.front());
    ASSERT_NE(toc, nullptr);
    EXPECT_TRUE(toc->isTopLevel());
    EXPECT_TRUE(toc->isOrdered());
    std::vector<std::string> children;
    for (const TagLib::ByteVector& child : toc->childElements())
        children.emplace_back(child.data(), child.size());
    EXPECT_EQ(children, ids);
    // The book's own tags stay beside them.
    EXPECT_EQ(tag->title().to8Bit(true), "Tiny Book");
}

// Split by its chapters, the book becomes one MP3 per chapter in its folder, named
// "NN - title" (a '/' made safe), each tagged as the book with its chapter's title
// and number, the cover and its own loudness, and holding exactly its chapter's
// samples from the chapter's first on (against the whole book's MP3): together they
// are the book. Long chapters
// are cut into even parts; a book without chapters is one MP3 as ever.
TEST_F(BookConvertTest, ASplitBookGivesOneExactMp3PerChapterOrPart)
{
    struct Case {
        const char* what;
        const char* fixture;
        BookSplit how;
        std::vector<std::string> names;   // in the book's folder; empty: the one MP3 at the output
        const char* lastTitle = nullptr;  // when not kChapters' (a book split by chapter alone)
    } cases[] = {
        {"by chapter",
         "book-chapters.m4b",
         {},
         {"01 - Opening.mp3", "02 - Part 2_3: The Middle.mp3", "03 - Ending.mp3"}},
        {"long chapters cut, names for FAT",
         "book-chapters.m4b",
         {0.8, true},
         {"01 - Opening (1_2).mp3", "02 - Opening (2_2).mp3", "03 - Part 2_3_ The Middle (1_3).mp3",
          "04 - Part 2_3_ The Middle (2_3).mp3", "05 - Part 2_3_ The Middle (3_3).mp3", "06 - Ending (1_3).mp3",
          "07 - Ending (2_3).mp3", "08 - Ending (3_3).mp3"}},
        {"by chapters given by their starts alone",
         "book-nero-chapters.m4b",
         {},
         {"01 - Opening.mp3", "02 - Part 2_3: The Middle.mp3", std::string("03 - ") + kNeroLastTitle + ".mp3"},
         kNeroLastTitle},
        {"a book without chapters", "book-no-chapters.m4b", {}, {}},
    };
    ASSERT_EQ(bookLeft(0, kBookFrames).size(), kBookFrames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("Hörbuch 'Tiny'"));
        const ConvertResult result = convert(c.fixture, true, c.how);
        ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
        if (c.names.empty()) {
            EXPECT_EQ(result.outputs, std::vector<std::string>{output});
            EXPECT_TRUE(fileExists(output));
            EXPECT_FALSE(fs::exists(BookFolderFor(output)));
            continue;
        }
        EXPECT_FALSE(fileExists(output));
        const std::string folder = BookFolderFor(output);
        ASSERT_EQ(result.outputs.size(), c.names.size());
        // Where each part should start and end, and its title: a chapter cut into n is
        // cut evenly.
        std::vector<double> bounds;
        std::vector<std::string> titles;
        for (const Chapter& chapter : kChapters) {
            const int pieces = c.how.maxPartSeconds > 0
                                   ? static_cast<int>(std::ceil((chapter.end - chapter.start) / c.how.maxPartSeconds))
                                   : 1;
            for (int p = 0; p < pieces; ++p) {
                bounds.push_back(chapter.start + (chapter.end - chapter.start) * p / pieces);
                titles.push_back(pieces == 1 ? chapter.title
                                             : chapter.title +
                                                   (" (" + std::to_string(p + 1) + "/" + std::to_string(pieces) + ")"));
            }
        }
        bounds.push_back(5.0);
        if (c.lastTitle)
            titles.back() = c.lastTitle;
        ASSERT_EQ(titles.size(), c.names.size());
        size_t total = 0;
        for (size_t k = 0; k < c.names.size(); ++k) {
            SCOPED_TRACE(c.names[k]);
            const std::string path = folder + c.names[k];
            EXPECT_EQ(result.outputs[k], path);
            ASSERT_TRUE(fileExists(path));
            const Mp3TagProbe tags = ProbeMp3Tags(path);
            EXPECT_EQ(tags.texts.at("TALB"), "Tiny Book");
            EXPECT_EQ(tags.texts.at("TPE1"), "Reader");
            EXPECT_EQ(tags.texts.at("TRCK"), std::to_string(k + 1) + "/" + std::to_string(c.names.size()));
            EXPECT_EQ(tags.texts.at("TIT2"), titles[k]);
            EXPECT_EQ(tags.pictures.size(), 1u);
            EXPECT_EQ(tags.loudnessFrames.size(), 2u);

            const soundcheck::DecodedSound sound = soundcheck::DecodeMp3(path);
            const size_t first = sampleAt(bounds[k]);
            const size_t length = sampleAt(bounds[k + 1]) - first;
            EXPECT_EQ(sound.frames(), length);
            total += sound.frames();
            const std::vector<float> reference = bookLeft(first, std::min(length, sound.frames()));
            const soundcheck::Alignment alignment =
                soundcheck::BestOffset(reference, soundcheck::Channel(sound, 0), 2000);
            EXPECT_EQ(alignment.lag, 0);
            EXPECT_GT(alignment.correlation, 0.99);
        }
        EXPECT_EQ(total, kBookFrames);
    }
}

// Nothing of a split book is left when it fails or is stopped, unless a stop is asked
// to keep what was done: then the chapters done and the one under way are kept.
TEST_F(BookConvertTest, AFailedOrStoppedSplitLeavesNothingUnlessAskedToKeepIt)
{
    // A file where the book's folder would go is never touched.
    const std::string taken = dir.file("Hörbuch 'Tiny'");
    testsupport::writeFile(taken, std::vector<uint8_t>{'x'});
    ConvertResult result = convert("book-chapters.m4b", true);
    EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(result.reason, "Cannot make the folder " + taken +
                                 "/ for the chapters of book-chapters.m4b: "
                                 "a file has its name");
    EXPECT_EQ(testsupport::readFile(taken), std::vector<uint8_t>{'x'});
    ASSERT_TRUE(fs::remove(taken));

    // The decoding takes the first 30 %, the chapters the rest by their lengths: 65 %
    // falls in the second chapter (51 % to 76 %).
    stopAt.percent = 65;
    result = convert("book-chapters.m4b", true);
    EXPECT_EQ(result.outcome, ConvertOutcome::Stopped);
    EXPECT_FALSE(fs::exists(taken)) << "the folder made for it is gone";

    stopAt = StopAt();
    stopAt.percent = 65;
    result = convert("book-chapters.m4b", true, BookSplit(), true);
    EXPECT_EQ(result.outcome, ConvertOutcome::Stopped);
    ASSERT_GE(result.outputs.size(), 1u);
    EXPECT_LE(result.outputs.size(), 2u);
    EXPECT_EQ(soundcheck::DecodeMp3(result.outputs[0]).frames(), sampleAt(1.5));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(taken + "/")) {
        EXPECT_EQ(entry.path().filename().string().rfind(".", 0), std::string::npos) << "no part file is left";
        ++files;
    }
    EXPECT_EQ(files, result.outputs.size());
}
