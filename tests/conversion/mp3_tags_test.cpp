// Tags and pictures carried from the sources into their MP3s, end to end through
// ConvertEntry (the real faad, tonekit.so, lame_enc.so), read back byte by byte and
// with TagLib; the MP3s still decode with libmpg123 as they do without tags.
#include "conversion/mp3_tags.h"

#include <gtest/gtest.h>

#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "conversion/convert_entry.h"
#include "conversion/private_temp.h"
#include "conversion/tonekit_binding.h"
#include "convert_entry_mp3_probe.h"
#include "mp3_tag_probe.h"
#include "platform/program_path.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

constexpr int kLatin1 = 0;
constexpr int kUtf16 = 1;

// The encoder's progress function has no context: the stop the test asks for is kept
// here. Once it answers 0 it keeps answering 0, as ConvertEntry requires.
struct StopAfter {
    int calls = 0;
    int limit = 0;  // 0: never stop
} stopAfter;

int32_t stoppingProgress(int32_t /*percent*/)
{
    ++stopAfter.calls;
    return stopAfter.limit && stopAfter.calls >= stopAfter.limit ? 0 : 1;
}

class Mp3TagsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_EQ(BindLibrary(binding, &error), 1) << error;
        ASSERT_TRUE(binding.OpenWAV && binding.ReadWAV && binding.CloseWAV && binding.RAM2MP3);
    }
    static void TearDownTestSuite() { ReleaseLibrary(binding); }
    void SetUp() override
    {
        ASSERT_TRUE(CreatePrivateTemp(temp));
        stopAfter = StopAfter();
    }
    void TearDown() override { RemovePrivateTemp(temp); }

    // The fixture under `name` in a folder whose path has blanks, quotes and non-ASCII letters.
    std::string place(const std::string& fixtureName, const std::string& name)
    {
        return testsupport::copyFixture(fixtureName, dir.path + "in \"q\" 'ü' 歌/" + name);
    }

    ConvertResult convert(const std::string& source, const std::string& output, bool writeTags = true)
    {
        ConvertRequest request;
        request.binding = &binding;
        request.sourcePath = source.c_str();
        request.outputPath = output.c_str();
        request.tempWavPath = temp.wavPath.c_str();
        request.programFolder = binFolder.c_str();
        request.progress = stoppingProgress;
        request.writeTags = writeTags;
        return ConvertEntry(request);
    }

    // Converts `source` with and without tags; the audio after the tag must be the
    // untagged MP3 byte for byte, and decode to the same samples.
    void expectSameAudioAsWithoutTags(const std::string& source, const std::string& tagged)
    {
        std::string plain = dir.path + "plain.mp3";
        ConvertResult result = convert(source, plain, false);
        ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
        EXPECT_FALSE(ProbeMp3Tags(plain).present);
        EXPECT_EQ(Mp3AudioBytes(tagged), readFile(plain));
        Mp3Probe withTags = ProbeMp3(tagged);
        Mp3Probe without = ProbeMp3(plain);
        ASSERT_TRUE(withTags.opened);
        EXPECT_GT(withTags.seconds, 1.4);
        EXPECT_EQ(withTags.seconds, without.seconds);
        EXPECT_EQ(withTags.left, without.left);
    }

    static TonekitBinding binding;
    const std::string binFolder = platform::executableFolder();
    TempDir dir;
    PrivateTemp temp;
};

TonekitBinding Mp3TagsTest::binding;

struct Expected {
    const char* id;
    const char* text;
    int encoding;
};

void expectFrames(const Mp3TagProbe& tags, const std::vector<Expected>& expected)
{
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(tags.texts.count(e.id), 1u);
        EXPECT_EQ(tags.texts.count(e.id) ? tags.texts.at(e.id) : "", e.text);
        EXPECT_EQ(tags.encodings.count(e.id) ? tags.encodings.at(e.id) : -1, e.encoding);
    }
}

}  // namespace

TEST_F(Mp3TagsTest, EveryMappedTagOfAnM4aReachesTheMp3AsId3v23)
{
    std::string source = place("tags-full.m4a", "Fülle \"alles\".m4a");
    std::string output = dir.path + "Fülle.mp3";
    ConvertResult result = convert(source, output);
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    EXPECT_EQ(result.notes, "");

    Mp3TagProbe tags = ProbeMp3Tags(output);
    ASSERT_TRUE(tags.present);
    EXPECT_EQ(tags.version, 3);
    // Texts beyond Latin-1 are UTF-16; those within it stay Latin-1.
    expectFrames(tags, {
                           {"TIT2", "Déjà vu — 夜の歌", kUtf16},
                           {"TPE1", "Ólöf Þórsdóttir & 山田太郎", kUtf16},
                           {"TALB", "Çà et là: 東京", kUtf16},
                           {"TPE2", "Ensemble Ñandú", kLatin1},
                           {"TRCK", "3/12", kLatin1},
                           {"TPOS", "1/2", kLatin1},
                           {"TYER", "2021", kLatin1},
                           {"TCON", "Música electrónica", kLatin1},
                           {"COMM", "Grabado en São Paulo — テスト", kUtf16},
                           {"TCOM", "Antonín Dvořák", kUtf16},
                           {"USLT", "Première ligne\n二行目", kUtf16},
                           {"TCMP", "1", kLatin1},
                           {"TBPM", "128", kLatin1},
                           {"TIT1", "Größe Gruppe", kLatin1},
                       });
    EXPECT_EQ(tags.languages["COMM"], "eng");
    EXPECT_EQ(tags.languages["USLT"], "eng");
    // Stored as ID3v2.3 frames: the year as TYER, no ID3v2.4-only frame, nothing else.
    std::multiset<std::string> stored(tags.frameIds.begin(), tags.frameIds.end());
    EXPECT_EQ(stored, (std::multiset<std::string>{"TIT2", "TPE1", "TALB", "TPE2", "TRCK", "TPOS", "TYER", "TCON",
                                                  "COMM", "TCOM", "USLT", "TCMP", "TBPM", "TIT1", "APIC"}));
    ASSERT_EQ(tags.pictures.size(), 1u);
    EXPECT_EQ(tags.pictures[0].mime, "image/jpeg");
    EXPECT_EQ(tags.pictures[0].type, 3);
    EXPECT_EQ(tags.pictures[0].bytes, readFile(fixture("cover.jpg")));

    expectSameAudioAsWithoutTags(source, output);
}

TEST_F(Mp3TagsTest, TheId3TagInFrontOfARawAacStreamReachesTheMp3)
{
    std::string source = place("tags-id3.aac", "Wölkchen.aac");
    std::string output = dir.path + "Wölkchen.mp3";
    ConvertResult result = convert(source, output);
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    EXPECT_EQ(result.notes, "");
    Mp3TagProbe tags = ProbeMp3Tags(output);
    ASSERT_TRUE(tags.present);
    EXPECT_EQ(tags.version, 3);
    expectFrames(tags, {
                           {"TIT2", "Über den Wolken — 雲", kUtf16},
                           {"TPE1", "Zoë", kLatin1},
                           {"TALB", "Ålbum", kLatin1},
                           {"TPE2", "Äbba", kLatin1},
                           {"TRCK", "7/9", kLatin1},
                           {"TPOS", "2/3", kLatin1},
                           {"TYER", "1999", kLatin1},
                           {"TCON", "Jazz", kLatin1},
                           {"TCOM", "Dvořák", kUtf16},
                           {"TBPM", "96", kLatin1},
                           {"TIT1", "Grüppe", kLatin1},
                       });
    // ffmpeg wrote comment, lyrics and compilation as user-defined TXXX frames, which
    // are not carried.
    EXPECT_EQ(tags.texts.count("COMM") + tags.texts.count("USLT") + tags.texts.count("TCMP") + tags.texts.count("TXXX"),
              0u);
    ASSERT_EQ(tags.pictures.size(), 1u);
    EXPECT_EQ(tags.pictures[0].type, 3);
    EXPECT_EQ(tags.pictures[0].bytes, readFile(fixture("cover.jpg")));
    expectSameAudioAsWithoutTags(source, output);
}

// An ID3v2.3 tag, as iTunes writes them, in front of a raw stream: the comment without
// a description is the comment, a numeric genre reference is a genre's name.
TEST_F(Mp3TagsTest, AnId3v23SourceCarriesCommentLyricsCompilationAndGenreNames)
{
    TagLib::ID3v2::Tag tag;
    auto text = [&](const char* id, const char* value) {
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF16);
        frame->setText(TagLib::String(value, TagLib::String::UTF8));
        tag.addFrame(frame);
    };
    text("TIT2", "Läuft");
    text("TYER", "2003");
    text("TCON", "(17)");
    text("TCMP", "1");
    auto* normalisation = new TagLib::ID3v2::CommentsFrame(TagLib::String::Latin1);
    normalisation->setDescription("iTunNORM");
    normalisation->setText(" 00000A 00000B");
    tag.addFrame(normalisation);
    auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF16);
    comment->setText(TagLib::String("Anmerkung ♪", TagLib::String::UTF8));
    tag.addFrame(comment);
    auto* lyrics = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF16);
    lyrics->setText(TagLib::String("La la\nlü", TagLib::String::UTF8));
    tag.addFrame(lyrics);
    TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v3);
    std::vector<uint8_t> file(bytes.begin(), bytes.end());
    std::vector<uint8_t> stream = readFile(fixture("tone-22050-mono.aac"));
    file.insert(file.end(), stream.begin(), stream.end());
    std::string source = dir.path + "iTünes.aac";
    testsupport::writeFile(source, file);

    std::string output = dir.path + "iTünes.mp3";
    ConvertResult result = convert(source, output);
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    EXPECT_EQ(result.notes, "");
    expectFrames(ProbeMp3Tags(output), {
                                           {"TIT2", "Läuft", kLatin1},
                                           {"TYER", "2003", kLatin1},
                                           {"TCON", "Rock", kLatin1},
                                           {"TCMP", "1", kLatin1},
                                           {"COMM", "Anmerkung ♪", kUtf16},
                                           {"USLT", "La la\nlü", kLatin1},
                                       });
    EXPECT_EQ(ProbeMp3Tags(output).frameIds.size(), 6u);
}

TEST_F(Mp3TagsTest, EveryJpegAndPngInOrderTheFirstAsFrontCoverAndAnyOtherPictureLeftOutWithANote)
{
    std::string source = place("tags-pictures.m4a", "Bilder.m4a");
    std::string output = dir.path + "Bilder.mp3";
    ConvertResult result = convert(source, output);
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    EXPECT_EQ(result.notes, "picture 2 of Bilder.m4a is neither JPEG nor PNG, so it was left out of its MP3; "
                            "store it in the source as JPEG or PNG to carry it");
    Mp3TagProbe tags = ProbeMp3Tags(output);
    EXPECT_EQ(tags.texts["TIT2"], "Pictures");
    ASSERT_EQ(tags.pictures.size(), 2u);
    EXPECT_EQ(tags.pictures[0].mime, "image/png");
    EXPECT_EQ(tags.pictures[0].type, 3);
    EXPECT_EQ(tags.pictures[0].bytes, readFile(fixture("cover.png")));
    EXPECT_EQ(tags.pictures[1].mime, "image/jpeg");
    EXPECT_EQ(tags.pictures[1].type, 0);
    EXPECT_NE(tags.pictures[1].description, tags.pictures[0].description) << "ID3v2 asks for distinct descriptions";
    EXPECT_EQ(tags.pictures[1].bytes, readFile(fixture("cover.jpg")));
}

TEST_F(Mp3TagsTest, NoTagWithoutSourceTagsWithoutWriteTagsOrAfterAStop)
{
    struct Case {
        const char* what;
        const char* fixture;
        bool writeTags;
        int stopAt;  // progress call that answers 0; 0: none
        ConvertOutcome outcome;
    } cases[] = {
        {"an m4a without tags", "tags-none.m4a", true, 0, ConvertOutcome::Converted},
        {"a raw stream without a tag", "tone-22050-mono.aac", true, 0, ConvertOutcome::Converted},
        {"tags not asked for", "tags-full.m4a", false, 0, ConvertOutcome::Converted},
        {"a stop while encoding", "tags-full.m4a", true, 3, ConvertOutcome::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stopAfter = StopAfter();
        stopAfter.limit = c.stopAt;
        std::string source = place(c.fixture, c.fixture);
        std::string output = dir.path + "none.mp3";
        ConvertResult result = convert(source, output, c.writeTags);
        ASSERT_EQ(result.outcome, c.outcome) << result.reason;
        EXPECT_EQ(result.notes, "");
        ASSERT_TRUE(fileExists(output));
        EXPECT_TRUE(ProbeMp3(output).opened);
        EXPECT_FALSE(ProbeMp3Tags(output).present);
        std::vector<uint8_t> start = readFile(output);
        ASSERT_GE(start.size(), 3u);
        EXPECT_FALSE(start[0] == 'I' && start[1] == 'D' && start[2] == '3');
    }
}

TEST_F(Mp3TagsTest, AnUnreadableTagNeverFailsTheConversion)
{
    // The ID3v2 tag claims version 2.5: the decoder skips it, TagLib cannot read it.
    std::vector<uint8_t> bytes = readFile(fixture("tags-id3.aac"));
    bytes[3] = 5;
    std::string source = dir.path + "Kaputt.aac";
    testsupport::writeFile(source, bytes);
    std::string output = dir.path + "Kaputt.mp3";
    ConvertResult result = convert(source, output);
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    EXPECT_EQ(result.notes, "the tags of Kaputt.aac could not be read (its ID3v2 tag is damaged or of an unknown "
                            "version), so its MP3 has none; check them with a tag editor");
    EXPECT_FALSE(ProbeMp3Tags(output).present);
    EXPECT_GT(ProbeMp3(output).seconds, 1.4);
}

// WriteMp3Tags on a finished MP3 of its own: an ID3v2 tag already there is replaced,
// not stacked; a link is followed and stays a link; an MP3 that is not there is noted.
TEST_F(Mp3TagsTest, WriteMp3TagsReplacesATagFollowsALinkAndNotesAMissingMp3)
{
    std::string full = place("tags-full.m4a", "full.m4a");
    std::string mp3 = dir.path + "target.mp3";
    ASSERT_EQ(convert(full, mp3).outcome, ConvertOutcome::Converted);
    std::vector<uint8_t> audio = Mp3AudioBytes(mp3);
    fs::permissions(mp3, fs::perms(0640));
    std::string link = dir.path + "link.mp3";
    fs::create_symlink(mp3, link);
    // What a run ended by force while tagging would have left.
    const std::string leftOver = Mp3TagsTemporaryPath(link);
    EXPECT_EQ(leftOver, dir.path + ".target.mp3.tags");
    testsupport::writeFile(leftOver, {'o', 'l', 'd'});

    EXPECT_EQ(WriteMp3Tags(place("tags-id3.aac", "other.aac"), link), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fileExists(leftOver));
    Mp3TagProbe tags = ProbeMp3Tags(mp3);
    EXPECT_EQ(tags.texts["TIT2"], "Über den Wolken — 雲");
    EXPECT_EQ(tags.texts.count("USLT"), 0u) << "nothing of the old tag is left";
    EXPECT_EQ(Mp3AudioBytes(mp3), audio);
    EXPECT_EQ(fs::status(mp3).permissions() & fs::perms::all, fs::perms(0640));
    // The old tag's room is not kept in front of the audio.
    EXPECT_EQ(readFile(mp3).size(), tags.bytes + audio.size());

    std::string missing = dir.path + "not here/x.mp3";
    std::string note = WriteMp3Tags(full, missing);
    EXPECT_EQ(note.rfind("the tags of full.m4a could not be written into " + missing + " (", 0), 0u) << note;
    EXPECT_FALSE(fileExists(missing));
}

// The tag goes in front of an MP3 of any length in bounded memory: the audio is copied
// in pieces, never held whole (a 6-hour MP3 is some 350 MB). Measured in a child of its
// own, whose peak starts low; the 96 MiB "MP3" is a sparse file, its bytes after the tag
// must come through unchanged.
TEST(Mp3TagsMemory, ALongMp3IsTaggedInBoundedMemory)
{
    TempDir dir;
    const std::string mp3 = dir.file("long \"book\".mp3");
    const uintmax_t audioBytes = uintmax_t(96) << 20;
    {
        testsupport::writeFile(mp3, {0xFF, 0xFB, 0x90, 0x64});
        fs::resize_file(mp3, audioBytes);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string notes = WriteMp3Tags(fixture("tags-full.m4a"), mp3);
        std::string status = testsupport::readText("/proc/self/status");
        const size_t at = status.find("VmHWM:");
        const long peakKiB = at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
        // 3: notes; 4: no peak; 5: the audio was held whole.
        _exit(!notes.empty() ? 3 : peakKiB < 0 ? 4 : peakKiB > 64 * 1024 ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<uint8_t> head = testsupport::readFile(mp3);  // reads it whole: the test may
    ASSERT_GT(head.size(), audioBytes);
    const size_t tagBytes = head.size() - audioBytes;
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "ID3\x03");
    EXPECT_EQ(head[tagBytes], 0xFF);
    EXPECT_EQ(head[tagBytes + 1], 0xFB);
    EXPECT_EQ(head.back(), 0);
}
