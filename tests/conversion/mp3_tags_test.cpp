// Tags and pictures carried from the sources into their MP3s, end to end through
// ConvertEntry (the real faad, tonekit.so, lame_enc.so), read back byte by byte and
// with TagLib; the MP3s still decode with libmpg123 as they do without tags.
#include "conversion/mp3_tags.h"

#include <gtest/gtest.h>

#include <ebur128.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "conversion/convert_entry.h"
#include "conversion/decoder_process.h"
#include "conversion/lame_tag.h"
#include "conversion/media_probe.h"
#include "conversion/private_temp.h"
#include "conversion/tonekit_binding.h"
#include "convert_entry_mp3_probe.h"
#include "entry_test_base.h"
#include "mp3_tag_probe.h"
#include "platform/program_path.h"
#include "support/sound_check.h"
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

class Mp3TagsTest : public EntryTestBase {
protected:
    static void SetUpTestSuite()
    {
        EntryTestBase::SetUpTestSuite();
        ASSERT_TRUE(binding.OpenWAV && binding.ReadWAV && binding.CloseWAV && binding.RAM2MP3);
    }
    void SetUp() override
    {
        EntryTestBase::SetUp();
        stopAfter = StopAfter();
    }

    // The fixture under `name` in a folder whose path has blanks, quotes and non-ASCII letters.
    std::string place(const std::string& fixtureName, const std::string& name)
    {
        return testsupport::copyFixture(fixtureName, dir.path + "in \"q\" 'ü' 歌/" + name);
    }

    ConvertResult convert(const std::string& source, const std::string& output, bool writeTags = true)
    {
        ConvertRequest request = requestFor(source, output);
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

    TempDir dir;
};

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

// ---- Sources made by the tests ----

std::string bigEndian32(uint64_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
}

// An MP4 box of 32-bit size.
std::string box(const std::string& type, const std::string& payload)
{
    return bigEndian32(8 + payload.size()) + type + payload;
}

// The types of an item's values: UTF-8 text, numbers and flags, JPEG and PNG pictures.
constexpr uint32_t kText = 1;
constexpr uint32_t kNumbers = 0;
constexpr uint32_t kJpeg = 13;
constexpr uint32_t kPng = 14;

// One value of a tag item: its type, a locale of 0, its bytes.
std::string dataBox(uint32_t type, const std::string& value)
{
    return box("data", bigEndian32(type) + bigEndian32(0) + value);
}

std::string textItem(const std::string& atom, const std::string& text)
{
    return box(atom, dataBox(kText, text));
}

// A custom field: "----" with its "mean" (the program's domain), "name" and values.
std::string customItem(const std::string& mean, const std::string& name, const std::string& values)
{
    const std::string flags(4, '\0');
    return box("----", box("mean", flags + mean) + box("name", flags + name) + values);
}

// Writes tags-none.m4a with `items` in its tag list (moov/udta/meta/ilst, empty there,
// and the last box of the file). `hole` zeros and then `after` follow the items in the
// list; the zeros are a hole in the file, so that a picture of hundreds of megabytes
// takes neither room on the disc nor time to write.
void writeM4aWithItems(const std::string& path, const std::string& items, uint64_t hole = 0,
                       const std::string& after = "")
{
    std::vector<uint8_t> m4a = readFile(fixture("tags-none.m4a"));
    auto sizeAt = [&](size_t at) {
        return size_t(m4a[at]) << 24 | size_t(m4a[at + 1]) << 16 | size_t(m4a[at + 2]) << 8 | m4a[at + 3];
    };
    // The last box of each level, from the top down to ilst; meta's children follow
    // four bytes of version and flags.
    std::vector<size_t> chain;
    size_t from = 0;
    size_t to = m4a.size();
    for (const char* type : {"moov", "udta", "meta", "ilst"}) {
        size_t last = from;
        for (size_t at = from; at + 8 <= to; at += sizeAt(at)) {
            ASSERT_GE(sizeAt(at), 8u);
            last = at;
        }
        ASSERT_EQ(std::string(m4a.begin() + long(last) + 4, m4a.begin() + long(last) + 8), type);
        chain.push_back(last);
        from = last + 8 + (std::string(type) == "meta" ? 4 : 0);
        to = last + sizeAt(last);
        ASSERT_EQ(to, m4a.size()) << type << " is not the last box";
    }
    const uint64_t added = items.size() + hole + after.size();
    for (size_t at : chain) {
        ASSERT_LT(sizeAt(at) + added, uint64_t(1) << 32);
        const std::string size = bigEndian32(sizeAt(at) + added);
        std::copy(size.begin(), size.end(), m4a.begin() + long(at));
    }
    m4a.insert(m4a.end(), items.begin(), items.end());
    testsupport::writeFile(path, m4a);
    if (hole > 0)
        fs::resize_file(path, m4a.size() + hole);
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << after;
    file.close();
    ASSERT_TRUE(file.good());
    ASSERT_EQ(fs::file_size(path), m4a.size() + hole + after.size());
}

// One ID3v2.4 frame as stored: its ID, its body's size in four 7-bit bytes, no flags.
std::string id3Frame(const std::string& id, const std::string& body)
{
    std::string frame = id;
    for (int shift : {21, 14, 7, 0})
        frame += static_cast<char>((body.size() >> shift) & 0x7F);
    return frame + std::string(2, '\0') + body;
}

// A frame as TagLib renders it on its own: ID3v2.4, the version of its new frames.
std::string rendered(TagLib::ID3v2::Frame* frame)
{
    std::unique_ptr<TagLib::ID3v2::Frame> owned(frame);
    const TagLib::ByteVector bytes = owned->render();
    return std::string(bytes.data(), bytes.size());
}

// Writes the raw stream tone-22050-mono.aac with an ID3v2.4 tag of `frames` in front.
void writeAacWithId3(const std::string& path, const std::string& frames)
{
    std::string tag = std::string("ID3\x04\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        tag += static_cast<char>((frames.size() >> shift) & 0x7F);
    tag += frames;
    std::vector<uint8_t> file(tag.begin(), tag.end());
    const std::vector<uint8_t> stream = readFile(fixture("tone-22050-mono.aac"));
    file.insert(file.end(), stream.begin(), stream.end());
    testsupport::writeFile(path, file);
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
    expectFrames(
        tags,
        {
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
            {"TCOP", "© 2021 Ensemble Ñandú", kLatin1},
            {"TSOT", "Deja vu", kLatin1},
            {"TSOP", "Þórsdóttir, Ólöf & Yamada Tarō", kUtf16},
            {"TSOA", "Ca et la: Tokyo", kLatin1},
            {"TSO2", "Nandu, Ensemble", kLatin1},
            {"TSOC", "Dvořák, Antonín", kUtf16},
            // iTunes' custom fields, named as they are; two values are joined.
            {"TXXX:MusicBrainz Track Id", "3f2d7c1e-8b4a-4e5f-9a61-0c2b7d9e4f18", kLatin1},
            {"TXXX:MusicBrainz Album Id", "a7e9b3c5-1d2f-4a6b-8c0e-5f4d3b2a1c9e", kLatin1},
            {"TXXX:MusicBrainz Artist Id", "0d6f1b2c-3e4a-4b5c-9d8e-7f6a5b4c3d2e", kLatin1},
            {"TXXX:ARTISTS", "Ólöf Þórsdóttir, 山田太郎", kUtf16},
            {"TXXX:iTunNORM",
             " 0000021C 00000210 00001A2B 00001B3C 00004E20 00004E20 00007FFF 00007FFF 00002710 00002710", kLatin1},
        });
    EXPECT_EQ(tags.languages["COMM"], "eng");
    EXPECT_EQ(tags.languages["USLT"], "eng");
    // Stored as ID3v2.3 frames: the year as TYER, no ID3v2.4-only frame, nothing else:
    // not the encoder (©too) nor iTunSMPB, which describe the AAC encoding.
    std::multiset<std::string> stored(tags.frameIds.begin(), tags.frameIds.end());
    EXPECT_EQ(stored,
              (std::multiset<std::string>{"TIT2", "TPE1", "TALB", "TPE2", "TRCK", "TPOS", "TYER", "TCON", "COMM",
                                          "TCOM", "USLT", "TCMP", "TBPM", "TIT1", "TCOP", "TSOT", "TSOP", "TSOA",
                                          "TSO2", "TSOC", "TXXX", "TXXX", "TXXX", "TXXX", "TXXX", "APIC"}));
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
    // Nothing the source does not hold: it has no comment, lyrics, compilation flag or
    // custom field.
    for (const char* absent : {"COMM", "USLT", "TCMP", "TXXX"})
        EXPECT_EQ(std::count(tags.frameIds.begin(), tags.frameIds.end(), absent), 0) << absent;
    ASSERT_EQ(tags.pictures.size(), 1u);
    EXPECT_EQ(tags.pictures[0].type, 3);
    EXPECT_EQ(tags.pictures[0].bytes, readFile(fixture("cover.jpg")));
    expectSameAudioAsWithoutTags(source, output);
}

// An ID3v2.3 tag, as iTunes writes them, in front of a raw stream: the comment without
// a description is the comment, one with a description (iTunes' loudness, iTunNORM) is
// carried as it is, a numeric genre reference is a genre's name.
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
                                           {"COMM:iTunNORM", " 00000A 00000B", kLatin1},
                                       });
    EXPECT_EQ(ProbeMp3Tags(output).frameIds.size(), 7u);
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

// A source without tags still gets the loudness its MP3 was measured at; without
// writeTags, or after a stop, the MP3 starts with its audio.
TEST_F(Mp3TagsTest, ATaglessSourceGetsItsLoudnessAloneAndNoTagWithoutWriteTagsOrAfterAStop)
{
    struct Case {
        const char* what;
        const char* fixture;
        bool writeTags;
        int stopAt;  // progress call that answers 0; 0: none
        ConvertOutcome outcome;
        bool loudnessTag;  // a tag of the two ReplayGain frames alone; else none at all
    } cases[] = {
        {"an m4a without tags", "tags-none.m4a", true, 0, ConvertOutcome::Converted, true},
        {"a raw stream without a tag", "tone-22050-mono.aac", true, 0, ConvertOutcome::Converted, true},
        {"tags not asked for", "tags-full.m4a", false, 0, ConvertOutcome::Converted, false},
        {"a stop while encoding", "tags-full.m4a", true, 3, ConvertOutcome::Stopped, false},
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
        const Mp3TagProbe tags = ProbeMp3Tags(output);
        EXPECT_EQ(tags.present, c.loudnessTag);
        EXPECT_TRUE(tags.frameIds.empty());
        EXPECT_EQ(tags.loudnessFrames.size(), c.loudnessTag ? 2u : 0u);
        std::vector<uint8_t> start = readFile(output);
        ASSERT_GE(start.size(), 3u);
        EXPECT_EQ(start[0] == 'I' && start[1] == 'D' && start[2] == '3', c.loudnessTag);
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
                            "version), so its MP3 has none of them; check them with a tag editor");
    EXPECT_TRUE(ProbeMp3Tags(output).frameIds.empty());
    EXPECT_GT(ProbeMp3(output).seconds, 1.4);
}

// What an M4A holds that its MP3 cannot be given, or not as it is, is named in a note;
// nothing vanishes without one. Each source is tags-none.m4a with the row's items.
TEST_F(Mp3TagsTest, WhatAnM4aHoldsThatItsMp3CannotCarryIsNamedInANote)
{
    const std::string title = textItem("\251nam", "Zeile");
    const std::string smpb = " 00000000 00000400 0000019A 0000000000010266 00000000 00000000 00000000 00000000 "
                             "00000000 00000000 00000000 00000000";
    struct Case {
        const char* what;
        std::string items;
        std::multiset<std::string> frames;  // the MP3's
        const char* id;                     // a frame whose text the row looks at
        const char* text;                   // null: the MP3 has none
        std::string notes;
    } cases[] = {
        {"a title with a NUL inside",
         textItem("\251nam", std::string("Vorher\0Nachher", 14)),
         {"TIT2"},
         "TIT2",
         "Vorher",
         "the title of Zeile.m4a holds a NUL character, so only the text before it is in its MP3"},
        {"a title ending in a NUL, as some writers end texts",
         textItem("\251nam", std::string("Titel\0", 6)),
         {"TIT2"},
         "TIT2",
         "Titel",
         ""},
        {"a title that is not valid UTF-8",
         textItem("\251nam", "Caf\xE9 au lait"),
         {"TIT2"},
         "TIT2",
         "Caf\xEF\xBF\xBD au lait",
         "the title of Zeile.m4a is not valid UTF-8 text; its MP3 shows \xEF\xBF\xBD for the bytes that are not"},
        {"a track number over 32,767 (the atom's numbers are unsigned)",
         title + box("trkn", dataBox(kNumbers, std::string("\0\0\x9C\x40\x9C\x41\0\0", 8))),
         {"TIT2", "TRCK"},
         "TRCK",
         "40000/40001",
         ""},
        {"an item whose value runs past its end",
         title + box("\251ART", bigEndian32(64) + "data" + bigEndian32(kText) + bigEndian32(0) + "Lost"),
         {"TIT2"},
         "TPE1",
         nullptr,
         "the artist of Zeile.m4a could not be read (its atom is damaged), so it was left out of its MP3"},
        {"an item without a value",
         title + box("\251ART", ""),
         {"TIT2"},
         "TPE1",
         nullptr,
         "the artist of Zeile.m4a could not be read (its atom is damaged), so it was left out of its MP3"},
        {"a text stored as data",
         title + box("\251alb", dataBox(kNumbers, "Album")),
         {"TIT2"},
         "TALB",
         nullptr,
         "the album of Zeile.m4a is stored as data, not as text, so it was left out of its MP3"},
        {"an iTunes custom field of data",
         title + customItem("com.apple.iTunes", "cdec", dataBox(kNumbers, "\x01\x02")),
         {"TIT2"},
         "TXXX:cdec",
         nullptr,
         "the custom field \"cdec\" of Zeile.m4a is stored as data, not as text, so it was left out of its MP3"},
        {"another program's custom field and items no MP3 is given",
         title + customItem("org.example", "Mood", dataBox(kText, "ruhig")) + textItem("desc", "Ein Hörbuch") +
             box("stik", dataBox(21, "\x02")),
         {"TIT2"},
         "TIT2",
         "Zeile",
         "the fields ----:org.example:Mood, desc, stik of Zeile.m4a are of kinds brisktune does not carry, so they "
         "were left out of its MP3"},
        {"a date without a year",
         textItem("\251day", "unknown") + title,
         {"TIT2"},
         "TYER",
         nullptr,
         "the year of Zeile.m4a (\"unknown\") is not a year, so it was left out of its MP3"},
        {"a tag list damaged after its first item",
         title + bigEndian32(4096) + "\251ART" + dataBox(kText, "Verloren"),
         {"TIT2"},
         "TIT2",
         "Zeile",
         "fields of Zeile.m4a could not be read (their atoms are damaged), so they were left out of its MP3"},
        {"what describes the AAC encoding, not the music (left out without a note)",
         title + textItem("\251too", "Lavf59.27.100") + box("pgap", dataBox(21, "\x01")) +
             customItem("com.apple.iTunes", "iTunSMPB", dataBox(kText, smpb)),
         {"TIT2"},
         "TXXX:iTunSMPB",
         nullptr,
         ""},
        {"a numbered genre",
         title + box("gnre", dataBox(kNumbers, std::string("\0\x12", 2))),
         {"TIT2", "TCON"},
         "TCON",
         "Rock",
         ""},
        {"two values of one custom field",
         title + customItem("com.apple.iTunes", "ARTISTS", dataBox(kText, "Ana") + dataBox(kText, "Bo")),
         {"TIT2", "TXXX"},
         "TXXX:ARTISTS",
         "Ana, Bo",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = dir.path + "Zeile.m4a";
        writeM4aWithItems(source, c.items);
        const std::string output = dir.path + "Zeile.mp3";
        ConvertResult result = convert(source, output);
        ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
        EXPECT_EQ(result.notes, c.notes);
        Mp3TagProbe tags = ProbeMp3Tags(output);
        EXPECT_EQ(tags.version, 3);
        EXPECT_EQ(std::multiset<std::string>(tags.frameIds.begin(), tags.frameIds.end()), c.frames);
        if (c.text)
            EXPECT_EQ(tags.texts[c.id], c.text);
        else
            EXPECT_EQ(tags.texts.count(c.id), 0u);
        EXPECT_GT(ProbeMp3(output).seconds, 1.4);
    }
}

// The same rules for the ID3v2 tag in front of a raw stream: custom fields (TXXX) and
// the sort fields are carried, what describes the AAC encoding is left out without a
// note, a text TagLib cannot read and frames of kinds not carried are noted.
TEST_F(Mp3TagsTest, AnId3SourceCarriesCustomAndSortFieldsAndNamesWhatItLeavesOut)
{
    auto text = [](const char* id, const char* value) {
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
        frame->setText(TagLib::String(value, TagLib::String::UTF8));
        return rendered(frame);
    };
    auto custom = [](const char* description, const char* value) {
        return rendered(new TagLib::ID3v2::UserTextIdentificationFrame(
            TagLib::String(description, TagLib::String::UTF8), TagLib::String(value, TagLib::String::UTF8)));
    };
    auto* gapless = new TagLib::ID3v2::CommentsFrame(TagLib::String::Latin1);
    gapless->setDescription("iTunPGAP");
    gapless->setText("1");
    auto* owner = new TagLib::ID3v2::PrivateFrame;
    owner->setOwner("www.example.com");
    owner->setData(TagLib::ByteVector("\x01\x02", 2));
    const std::string frames =
        text("TIT2", "Kapitel 1") +
        id3Frame("TPE1", "\x03"
                         "Caf\xE9") +
        text("TSOT", "Kapitel 01") + text("TSOP", "Åström, Lena") + text("TSOA", "Hörbuch, Das") +
        text("TSO2", "Verschiedene") + text("TSOC", "Dvořák, Antonín") + text("TCOP", "© 2020 Verlag") +
        text("TCMP", "1") + custom("MusicBrainz Album Id", "a7e9b3c5-1d2f-4a6b-8c0e-5f4d3b2a1c9e") +
        custom("Erzähler", "山田太郎") + custom("iTunSMPB", " 00000000 00000840") + rendered(gapless) +
        text("TSSE", "Lavf59.27.100") + rendered(owner) +
        rendered(new TagLib::ID3v2::UniqueFileIdentifierFrame("http://musicbrainz.org", TagLib::ByteVector("0d6f")));
    const std::string source = dir.path + "Hörbuch.aac";
    writeAacWithId3(source, frames);
    const std::string output = dir.path + "Hörbuch.mp3";
    ConvertResult result = convert(source, output);
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    EXPECT_EQ(result.notes, "the artist of Hörbuch.aac is not valid UTF-8 text, so it was left out of its MP3; "
                            "the fields PRIV, UFID of Hörbuch.aac are of kinds brisktune does not carry, so they were "
                            "left out of its MP3");
    Mp3TagProbe tags = ProbeMp3Tags(output);
    EXPECT_EQ(tags.version, 3);
    expectFrames(tags, {
                           {"TIT2", "Kapitel 1", kLatin1},
                           {"TSOT", "Kapitel 01", kLatin1},
                           {"TSOP", "Åström, Lena", kLatin1},
                           {"TSOA", "Hörbuch, Das", kLatin1},
                           {"TSO2", "Verschiedene", kLatin1},
                           {"TSOC", "Dvořák, Antonín", kUtf16},
                           {"TCOP", "© 2020 Verlag", kLatin1},
                           {"TCMP", "1", kLatin1},
                           {"TXXX:MusicBrainz Album Id", "a7e9b3c5-1d2f-4a6b-8c0e-5f4d3b2a1c9e", kLatin1},
                           {"TXXX:Erzähler", "山田太郎", kUtf16},
                       });
    std::multiset<std::string> stored(tags.frameIds.begin(), tags.frameIds.end());
    EXPECT_EQ(stored, (std::multiset<std::string>{"TIT2", "TSOT", "TSOP", "TSOA", "TSO2", "TSOC", "TCOP", "TCMP",
                                                  "TXXX", "TXXX"}));
}

// The size rule on the tag's parts: the frames and the padding after the 10-byte
// header stay within the 28 bits of its size field, each frame taking its room in turn.
TEST(Mp3TagsRoom, FramesTakeRoomInTurnWithinTheSizeFieldsTwentyEightBits)
{
    const uint64_t most = Id3v2TagRoom::kMostBytes;
    EXPECT_EQ(most, 268435455u);
    struct Case {
        const char* what;
        uint64_t padding;
        std::vector<uint64_t> frames;
        std::vector<bool> taken;
        uint64_t used;
    } cases[] = {
        {"frames that fill the tag to its last byte", 1024, {100, most - 1124}, {true, true}, most},
        {"one byte more than the tag holds", 1024, {100, most - 1123}, {true, false}, 1124},
        {"a smaller frame after one that did not fit", 1024, {most, 5000, 1}, {false, true, true}, 6025},
        {"nothing after a full tag", 0, {most, 1}, {true, false}, most},
        {"a size beyond every sum", 1024, {UINT64_MAX, UINT64_MAX - 1023}, {false, false}, 1024},
        {"padding that alone is too much", most + 1, {1}, {false}, most + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Id3v2TagRoom room(c.padding);
        std::vector<bool> taken;
        for (uint64_t frame : c.frames)
            taken.push_back(room.take(frame));
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(room.used(), c.used);
    }
}

// A picture that would take the tag past 256 MB, where its size field would wrap and
// leave an MP3 no player opens, is left out with a note; the pictures that fit are
// carried. The source is sparse: the large picture is a JPEG's first bytes and a hole.
TEST_F(Mp3TagsTest, APictureTooLargeForTheTagIsLeftOutAndThePicturesThatFitAreCarried)
{
    const std::string jpeg = testsupport::readText(fixture("cover.jpg"));
    const std::string png = testsupport::readText(fixture("cover.png"));
    // Larger than any tag can hold beside its 1,024 bytes of padding.
    const uint64_t large = Id3v2TagRoom::kMostBytes - 1024 + 1;
    const std::string start = "\xFF\xD8\xFF\xE0";
    const std::string first = dataBox(kJpeg, jpeg);
    const std::string last = dataBox(kPng, png);
    const std::string covers = bigEndian32(8 + first.size() + 16 + large + last.size()) + "covr" + first +
                               bigEndian32(16 + large) + "data" + bigEndian32(kJpeg) + bigEndian32(0) + start;
    const std::string source = dir.path + "Riesig.m4a";
    writeM4aWithItems(source, textItem("\251nam", "Groß") + covers, large - start.size(), last);
    ASSERT_GT(fs::file_size(source), uint64_t(256) << 20);

    const std::string output = dir.path + "Riesig.mp3";
    ConvertResult result = convert(source, output);
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    EXPECT_EQ(result.notes, "picture 2 of Riesig.m4a does not fit into its MP3's tag beside the rest (an ID3v2 tag "
                            "holds 256 MB at most), so it was left out of its MP3");
    Mp3TagProbe tags = ProbeMp3Tags(output);
    EXPECT_EQ(tags.texts["TIT2"], "Groß");
    ASSERT_EQ(tags.pictures.size(), 2u);
    EXPECT_EQ(tags.pictures[0].mime, "image/jpeg");
    EXPECT_EQ(tags.pictures[0].type, 3);
    EXPECT_EQ(tags.pictures[0].bytes, readFile(fixture("cover.jpg")));
    EXPECT_EQ(tags.pictures[1].mime, "image/png");
    EXPECT_EQ(tags.pictures[1].bytes, readFile(fixture("cover.png")));
    EXPECT_LT(tags.bytes, 4096u);
    Mp3Probe mp3 = ProbeMp3(output);
    ASSERT_TRUE(mp3.opened);
    EXPECT_GT(mp3.seconds, 1.4);
}

// A picture that fits into a tag alone but not beside the title and the cover before
// it: left out when the tag is rendered, and the smaller picture after it still fits.
// RenderMp3Tags alone (the picture is read once, some 256 MB).
TEST_F(Mp3TagsTest, APictureThatFitsAloneButNotBesideTheRestIsLeftOutAndTheNextFits)
{
    const std::string jpeg = testsupport::readText(fixture("cover.jpg"));
    const std::string png = testsupport::readText(fixture("cover.png"));
    // Its frame: 10 bytes of header, the encoding, "image/jpeg" and its NUL, the kind,
    // "Picture 2" and its NUL, the picture; with the padding it fills a tag exactly.
    const uint64_t large = Id3v2TagRoom::kMostBytes - 1024 - (10 + 1 + 11 + 1 + 10);
    const std::string start = "\xFF\xD8\xFF\xE0";
    const std::string first = dataBox(kJpeg, jpeg);
    const std::string last = dataBox(kPng, png);
    const std::string covers = bigEndian32(8 + first.size() + 16 + large + last.size()) + "covr" + first +
                               bigEndian32(16 + large) + "data" + bigEndian32(kJpeg) + bigEndian32(0) + start;
    const std::string source = dir.path + "Knapp.m4a";
    writeM4aWithItems(source, textItem("\251nam", "Knapp") + covers, large - start.size(), last);

    std::vector<uint8_t> tag;
    EXPECT_EQ(RenderMp3Tags(source, &tag), "picture 2 of Knapp.m4a does not fit into its MP3's tag beside the rest "
                                           "(an ID3v2 tag holds 256 MB at most), so it was left out of its MP3");
    const std::string tagged = dir.path + "tag only.mp3";
    testsupport::writeFile(tagged, tag);
    Mp3TagProbe tags = ProbeMp3Tags(tagged);
    EXPECT_EQ(tags.bytes, tag.size());
    EXPECT_EQ(tags.texts["TIT2"], "Knapp");
    ASSERT_EQ(tags.pictures.size(), 2u);
    EXPECT_EQ(tags.pictures[0].bytes, readFile(fixture("cover.jpg")));
    EXPECT_EQ(tags.pictures[1].bytes, readFile(fixture("cover.png")));
    EXPECT_EQ(tags.pictures[1].description, "Picture 2");
}

// 1,001 pictures: more than libavformat makes streams for by default (1,000), which
// made the probe fail. They are TagLib's to carry; every one reaches the MP3.
TEST_F(Mp3TagsTest, ASourceWithAThousandAndOnePicturesConvertsWithEveryPicture)
{
    const std::vector<uint8_t> jpegBytes = readFile(fixture("cover.jpg"));
    const std::vector<uint8_t> pngBytes = readFile(fixture("cover.png"));
    const TagLib::ByteVector jpeg(reinterpret_cast<const char*>(jpegBytes.data()), unsigned(jpegBytes.size()));
    const TagLib::ByteVector png(reinterpret_cast<const char*>(pngBytes.data()), unsigned(pngBytes.size()));
    constexpr int kPictures = 1001;
    const std::string m4a = place("tags-none.m4a", "Album.m4a");
    {
        TagLib::MP4::File file(m4a.c_str(), false);
        ASSERT_TRUE(file.isValid());
        TagLib::MP4::CoverArtList covers;
        for (int i = 0; i < kPictures; ++i)
            covers.append(i % 2 ? TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::PNG, png)
                                : TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, jpeg));
        file.tag()->setItem("covr", covers);
        ASSERT_TRUE(file.save());
    }
    std::string frames;
    for (int i = 0; i < kPictures; ++i) {
        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
        picture->setMimeType(i % 2 ? "image/png" : "image/jpeg");
        picture->setType(i == 0 ? TagLib::ID3v2::AttachedPictureFrame::FrontCover
                                : TagLib::ID3v2::AttachedPictureFrame::Other);
        picture->setDescription("Bild " + std::to_string(i + 1));
        picture->setPicture(i % 2 ? png : jpeg);
        frames += rendered(picture);
    }
    const std::string aac = dir.path + "Album.aac";
    writeAacWithId3(aac, frames);

    for (const std::string& source : {m4a, aac}) {
        SCOPED_TRACE(source);
        MediaProbe probe = ProbeMedia(source);
        ASSERT_EQ(probe.kind, MediaKind::Aac) << probe.error;
        const std::string output = dir.path + "Album.mp3";
        ConvertResult result = convert(source, output);
        ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
        EXPECT_EQ(result.notes, "");
        Mp3TagProbe tags = ProbeMp3Tags(output);
        ASSERT_EQ(tags.pictures.size(), size_t(kPictures));
        std::set<std::string> descriptions;
        for (size_t i = 0; i < tags.pictures.size(); ++i) {
            EXPECT_EQ(tags.pictures[i].mime, i % 2 ? "image/png" : "image/jpeg") << i;
            EXPECT_EQ(tags.pictures[i].type, i == 0 ? 3 : 0) << i;
            EXPECT_EQ(tags.pictures[i].bytes, i % 2 ? pngBytes : jpegBytes) << i;
            descriptions.insert(tags.pictures[i].description);
        }
        EXPECT_EQ(descriptions.size(), size_t(kPictures)) << "ID3v2 asks for distinct descriptions";
        EXPECT_GT(ProbeMp3(output).seconds, 1.4);
    }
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

    // A name of 255 bytes still has room for its tagged copy, cut at a character's start.
    std::string umlauts;
    for (size_t k = 0; k < 25; ++k)
        umlauts += "\xc3\xbc";  // ü
    const std::string longest = dir.path + std::string(200, 'a') + umlauts + "x.mp3";
    ASSERT_EQ(fs::path(longest).filename().string().size(), 255u);
    fs::copy_file(mp3, longest);
    const std::string copyName = fs::path(Mp3TagsTemporaryPath(longest)).filename().string();
    EXPECT_LE(copyName.size(), 255u);
    EXPECT_EQ(copyName.substr(copyName.size() - 7), "\xc3\xbc.tags");
    EXPECT_EQ(WriteMp3Tags(full, longest), "");
    EXPECT_TRUE(ProbeMp3Tags(longest).present);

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

namespace {

// libebur128's integrated loudness (LUFS) and sample peak of a WAV, as one track.
struct Measured {
    double lufs = 0;
    double peak = 0;
};

Measured measureWav(const std::string& path)
{
    const soundcheck::Sound sound = soundcheck::ReadWav(path);
    EXPECT_EQ(sound.error, "");
    Measured measured;
    ebur128_state* state = ebur128_init(static_cast<unsigned>(sound.channels), static_cast<unsigned long>(sound.rate),
                                        EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    if (!state)
        return measured;
    EXPECT_EQ(ebur128_add_frames_float(state, sound.samples.data(), sound.frames()), EBUR128_SUCCESS);
    EXPECT_EQ(ebur128_loudness_global(state, &measured.lufs), EBUR128_SUCCESS);
    for (int channel = 0; channel < sound.channels; ++channel) {
        double peak = 0;
        EXPECT_EQ(ebur128_sample_peak(state, static_cast<unsigned>(channel), &peak), EBUR128_SUCCESS);
        measured.peak = std::max(measured.peak, peak);
    }
    ebur128_destroy(&state);
    return measured;
}

}  // namespace

// Each MP3 says how loud it is: ReplayGain 2.0's gain to -18 LUFS and its sample peak,
// as TXXX frames and in the LAME tag, within 0.1 dB of libebur128's own measurement of
// the source as faad decodes it (whole: its priming moves the measure by far less).
TEST_F(Mp3TagsTest, TheReplayGainOfEachMp3IsTheLoudnessOfItsDecodedSource)
{
    struct Case {
        const char* fixture;
        double peakTolerance;  // the resampled sources' peaks move a little
    } cases[] = {
        {"tags-full.m4a", 1e-4},
        {"chirp-48000-stereo.m4a", 0.01},
        {"tone-22050-mono.aac", 0.01},
        {"book-chapters.m4b", 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string source = place(c.fixture, c.fixture);
        const std::string output = dir.path + "loud.mp3";
        const ConvertResult result = convert(source, output);
        ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;

        const std::string decoded = dir.path + "decoded.wav";
        ASSERT_TRUE(DecodeToWav(binFolder, source.c_str(), decoded.c_str(), nullptr, nullptr));
        const Measured reference = measureWav(decoded);

        const Mp3TagProbe tags = ProbeMp3Tags(output);
        const std::string gainText = tags.texts.at("TXXX:REPLAYGAIN_TRACK_GAIN");
        const std::string peakText = tags.texts.at("TXXX:REPLAYGAIN_TRACK_PEAK");
        EXPECT_TRUE(std::regex_match(gainText, std::regex("[+-][0-9]+\\.[0-9]{2} dB"))) << gainText;
        EXPECT_TRUE(std::regex_match(peakText, std::regex("[0-9]\\.[0-9]{6}"))) << peakText;
        const double gain = std::stod(gainText);
        EXPECT_NEAR(gain, -18.0 - reference.lufs, 0.1);
        EXPECT_NEAR(std::stod(peakText), reference.peak, c.peakTolerance);

        const std::vector<uint8_t> audio = Mp3AudioBytes(output);
        const LameTag lame = ReadLameTag(audio.data(), audio.size());
        ASSERT_TRUE(lame.found);
        EXPECT_TRUE(lame.tagCrcMatches);
        // Radio gain: name 1 (track), originator 3 (measured), a sign bit and tenths of a dB.
        EXPECT_EQ(lame.radioGain & 0xFC00, 0x2C00);
        const double lameGain = ((lame.radioGain & 0x200) ? -1 : 1) * (lame.radioGain & 0x1FF) / 10.0;
        EXPECT_NEAR(lameGain, gain, 0.051);
        EXPECT_NEAR(lame.peak / 8388608.0, std::stod(peakText), 1e-6);
    }
}
