#include "conversion/mp3_tags.h"

#include "conversion/file_paths.h"
#include "conversion/valid_utf8.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/part_file.h"
#include "platform/replace_file.h"

namespace fs = std::filesystem;
using TagLib::ByteVector;
using TagLib::String;
using PictureFrame = TagLib::ID3v2::AttachedPictureFrame;
using TextFrame = TagLib::ID3v2::TextIdentificationFrame;
using UserTextFrame = TagLib::ID3v2::UserTextIdentificationFrame;

namespace {

// The language of comments and lyrics that name none: "eng" is what players look for
// (iTunes writes it too).
const char kLanguage[] = "eng";

// TagLib pads a tag it renders anew with 1,024 bytes, room for a tag editor's changes.
constexpr uint64_t kTagPadding = 1024;

// A picture of the source, put into the tag when it is rendered if it fits.
struct SourcePicture {
    int number = 0;  // its place among the source's pictures, from 1
    ByteVector bytes;
    PictureFrame::Type kind = PictureFrame::Other;
};

// What goes into the MP3's tag, and what the user should hear about.
struct Carrier {
    TagLib::ID3v2::Tag tag;               // every frame but the pictures, built in memory
    std::vector<SourcePicture> pictures;  // JPEG and PNG only, in the source's order
    std::string sourceName;
    int pictureCount = 0;              // pictures the source holds, carried or not
    std::vector<std::string> leftOut;  // fields of kinds no MP3 is given, by their names
    std::vector<std::string> notes;
};

// How a field is carried.
enum class Carry {
    Text,         // a text, one to one
    Year,         // the first four digits of a date (TYER)
    GenreNumber,  // an MP4's numbered genre ("gnre"), by its name
    Comment,      // COMM, in a language
    Lyrics,       // USLT, in a language
    NumberPair,   // an MP4's "n of N" (trkn, disk): text "n/N" in ID3v2
    Number,       // an MP4's number (tmpo): text in ID3v2
    Flag,         // an MP4's flag (cpil): "1" when set
    Pictures,     // JPEG and PNG pictures (APIC)
};

// The fields carried: the name a note gives each, its MP4 atom, its ID3v2 frame (the
// MP3's; an ID3v2 source's too, but for the year and the genre, read as TDRC and
// through TagLib's genre names) and how it is carried. The order is the tag's.
struct Field {
    const char* name;
    const char* atom;  // in Latin-1, as atoms are named ("\251nam" is "©nam")
    const char* frame;
    Carry how;
};

// clang-format off
const Field kFields[] = {
    {"title",             "\251nam", "TIT2", Carry::Text},
    {"artist",            "\251ART", "TPE1", Carry::Text},
    {"album",             "\251alb", "TALB", Carry::Text},
    {"album artist",      "aART",    "TPE2", Carry::Text},
    {"track number",      "trkn",    "TRCK", Carry::NumberPair},
    {"disc number",       "disk",    "TPOS", Carry::NumberPair},
    {"year",              "\251day", "TYER", Carry::Year},
    {"genre",             "\251gen", "TCON", Carry::Text},
    {"genre",             "gnre",    "TCON", Carry::GenreNumber},
    {"comment",           "\251cmt", "COMM", Carry::Comment},
    {"composer",          "\251wrt", "TCOM", Carry::Text},
    {"lyrics",            "\251lyr", "USLT", Carry::Lyrics},
    {"compilation flag",  "cpil",    "TCMP", Carry::Flag},
    {"BPM",               "tmpo",    "TBPM", Carry::Number},
    {"grouping",          "\251grp", "TIT1", Carry::Text},
    {"copyright",         "cprt",    "TCOP", Carry::Text},
    {"sort title",        "sonm",    "TSOT", Carry::Text},
    {"sort artist",       "soar",    "TSOP", Carry::Text},
    {"sort album",        "soal",    "TSOA", Carry::Text},
    {"sort album artist", "soaa",    "TSO2", Carry::Text},
    {"sort composer",     "soco",    "TSOC", Carry::Text},
    {"pictures",          "covr",    "APIC", Carry::Pictures},
};
// clang-format on

const Field* fieldOfAtom(const ByteVector& atom)
{
    const Field* field =
        std::find_if(std::begin(kFields), std::end(kFields), [&](const Field& f) { return atom == f.atom; });
    return field == std::end(kFields) ? nullptr : field;
}

const Field* fieldOfFrame(const ByteVector& frame)
{
    const Field* field =
        std::find_if(std::begin(kFields), std::end(kFields), [&](const Field& f) { return frame == f.frame; });
    return field == std::end(kFields) ? nullptr : field;
}

// What describes the AAC file rather than its music (its encoder, its priming and
// padding, its length): true to the source, wrong for the MP3. Left out without a note.
// clang-format off
const char* const kEncodingAtoms[] = {"\251too", "pgap"};
const char* const kEncodingCustomFields[] = {"iTunSMPB", "iTunPGAP", "Encoding Params"};
const char* const kEncodingFrames[] = {"TSSE", "TENC", "TLEN", "TFLT", "TDEN", "MLLT", "SEEK", "ASPI"};
// clang-format on

template <size_t N> bool listed(const char* const (&names)[N], const ByteVector& name)
{
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == ByteVector(n); });
}

std::string latin1Name(const ByteVector& name)
{
    return String(name, String::Latin1).to8Bit(true);
}

// The name of the field a frame of the MP3's tag carries, for a note.
std::string fieldOf(const TagLib::ID3v2::Frame& frame)
{
    if (auto* user = dynamic_cast<const UserTextFrame*>(&frame))
        return "custom field \"" + user->description().to8Bit(true) + "\"";
    const Field* field = fieldOfFrame(frame.frameID());
    return field ? field->name : latin1Name(frame.frameID());
}

// Lyrics are many: the verbs of a note agree with its field.
bool plural(const std::string& field)
{
    return field.rfind("lyrics", 0) == 0 || field == "pictures";
}

std::string is(const std::string& field)
{
    return plural(field) ? "are" : "is";
}

std::string leftOutOf(const std::string& field)
{
    return plural(field) ? "so they were left out of its MP3" : "so it was left out of its MP3";
}

void noteField(Carrier& carrier, const std::string& field, const std::string& what)
{
    carrier.notes.push_back("the " + field + " of " + carrier.sourceName + " " + what);
}

void noteDamaged(Carrier& carrier, const std::string& field, const std::string& why)
{
    noteField(carrier, field, "could not be read (" + why + "), " + leftOutOf(field));
}

void noteTooLarge(Carrier& carrier, const std::string& field)
{
    noteField(carrier, field,
              is(field) + " too large for its MP3's tag (an ID3v2 tag holds 256 MB at most), " + leftOutOf(field));
}

void notePictureTooLarge(Carrier& carrier, int number)
{
    carrier.notes.push_back("picture " + std::to_string(number) + " of " + carrier.sourceName +
                            " does not fit into its MP3's tag beside the rest (an ID3v2 tag holds 256 MB at " +
                            "most), so it was left out of its MP3");
}

// ID3v2.3 knows Latin-1 and UTF-16 only.
String::Type encodingFor(const String& text)
{
    return text.isLatin1() ? String::Latin1 : String::UTF16;
}

// Several values of one field are joined into one text.
String joinedValues(const TagLib::StringList& values)
{
    TagLib::StringList kept;
    for (const String& value : values)
        if (!value.isEmpty())
            kept.append(value);
    return kept.toString(", ");
}

// A text frame; a second value of the same frame joins the first (an ID3v2.3 tag
// holds one frame of each).
void addText(Carrier& carrier, const char* id, const String& value)
{
    if (value.isEmpty())
        return;
    const TagLib::ID3v2::FrameList& present = carrier.tag.frameList(id);
    if (auto* frame = present.isEmpty() ? nullptr : dynamic_cast<TextFrame*>(present.front())) {
        const String both = frame->toString() + ", " + value;
        frame->setTextEncoding(encodingFor(both));
        frame->setText(both);
        return;
    }
    auto* frame = new TextFrame(ByteVector(id), encodingFor(value));
    frame->setText(value);
    carrier.tag.addFrame(frame);  // the tag owns its frames
}

// A custom field (TXXX): one frame per description, a second value joining the first.
void addUserText(Carrier& carrier, const String& description, const String& value)
{
    if (value.isEmpty())
        return;
    UserTextFrame* frame = UserTextFrame::find(&carrier.tag, description);
    const String text = frame ? joinedValues(TagLib::StringList(frame->fieldList().back()).append(value)) : value;
    if (!frame) {
        frame = new UserTextFrame(String::Latin1);
        frame->setDescription(description);
        carrier.tag.addFrame(frame);
    }
    frame->setTextEncoding(description.isLatin1() && text.isLatin1() ? String::Latin1 : String::UTF16);
    frame->setText(text);
}

// A language as ID3v2 names them (three lower-case letters), else "eng".
ByteVector languageOf(const ByteVector& language)
{
    const bool named = language.size() == 3 &&
                       std::all_of(language.begin(), language.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    return named ? language : ByteVector(kLanguage);
}

// A comment (COMM) or lyrics (USLT), each of which a tag may hold once per language
// and description; false when one is there already.
template <typename Frame>
bool addLanguageText(Carrier& carrier, const char* id, const String& text, const String& description,
                     const ByteVector& language)
{
    if (text.isEmpty())
        return true;
    for (TagLib::ID3v2::Frame* present : carrier.tag.frameList(id)) {
        auto* same = dynamic_cast<Frame*>(present);
        if (same && same->language() == language && same->description() == description)
            return false;
    }
    auto* frame = new Frame(description.isLatin1() && text.isLatin1() ? String::Latin1 : String::UTF16);
    frame->setLanguage(language);
    frame->setDescription(description);
    frame->setText(text);
    carrier.tag.addFrame(frame);
    return true;
}

// The year: the first four characters of a date ("2021", "2021-05-03T10:00:00Z")
// when they are digits, else nothing.
String yearOf(const String& date)
{
    std::string text = date.to8Bit(true);
    if (text.size() < 4)
        return String();
    for (size_t i = 0; i < 4; ++i)
        if (text[i] < '0' || text[i] > '9')
            return String();
    return String(text.substr(0, 4));
}

// The year of a date for TYER; a date without one is noted.
void addYear(Carrier& carrier, const String& date)
{
    const String year = yearOf(date);
    if (year.isEmpty() && !date.isEmpty())
        noteField(carrier, "year", "(\"" + date.to8Bit(true) + "\") is not a year, so it was left out of its MP3");
    addText(carrier, "TYER", year);
}

// "n/N", "n" without a total; nothing without a number.
String numberOf(uint64_t number, uint64_t total)
{
    if (number == 0)
        return String();
    std::string text = std::to_string(number);
    if (total > 0) {
        text += '/';
        text += std::to_string(total);
    }
    return String(text);
}

// The MIME type from the picture's own first bytes (the container's claim may be
// wrong); null for anything but JPEG and PNG.
const char* pictureType(const ByteVector& bytes)
{
    if (bytes.startsWith(ByteVector("\xFF\xD8\xFF", 3)))
        return "image/jpeg";
    if (bytes.startsWith(ByteVector("\x89PNG\r\n\x1A\n", 8)))
        return "image/png";
    return nullptr;
}

// Keeps one picture of the source for the tag; one that is neither JPEG nor PNG is
// noted instead.
void addPicture(Carrier& carrier, const ByteVector& bytes, PictureFrame::Type kind)
{
    const int number = ++carrier.pictureCount;
    if (!pictureType(bytes)) {
        carrier.notes.push_back("picture " + std::to_string(number) + " of " + carrier.sourceName +
                                " is neither JPEG nor PNG, so it was left out of its MP3; store it in the source " +
                                "as JPEG or PNG to carry it");
        return;
    }
    carrier.pictures.push_back({number, bytes, kind});
}

// The frame of the picture that is `carried`th into the tag, without its bytes: the
// first is the front cover, the others keep their kind. Descriptions differ, as ID3v2
// asks of pictures in one tag.
std::unique_ptr<PictureFrame> pictureFrame(const SourcePicture& picture, unsigned carried)
{
    auto frame = std::make_unique<PictureFrame>();
    frame->setTextEncoding(String::Latin1);
    frame->setMimeType(pictureType(picture.bytes));
    if (carried == 0)
        frame->setType(PictureFrame::FrontCover);
    else
        frame->setType(picture.kind == PictureFrame::FrontCover ? PictureFrame::Other : picture.kind);
    frame->setDescription(carried == 0 ? String() : String("Picture " + std::to_string(carried + 1)));
    return frame;
}

void noteUnreadable(Carrier& carrier, const std::string& why)
{
    carrier.notes.push_back("the tags of " + carrier.sourceName + " could not be read (" + why +
                            "), so its MP3 has none of them; check them with a tag editor");
}

// ---- The iTunes-style atoms of an MP4 file ----
//
// Read box by box rather than through TagLib's MP4 reader, which drops what it cannot
// read (a text that is not valid UTF-8, a damaged atom) without a word, and reads
// numbers above 32,767 as negative: every item of the tag list is seen here, its bytes
// as stored.

// The bytes of the source, read by offset.
class SourceFile {
public:
    explicit SourceFile(const std::string& path) : file_(fopen(path.c_str(), "rb"))
    {
        if (!file_) {
            error_ = strerror(errno);
            return;
        }
        const off_t end = fseeko(file_, 0, SEEK_END) == 0 ? ftello(file_) : -1;
        if (end < 0)
            error_ = strerror(errno);
        else
            size_ = static_cast<uint64_t>(end);
    }
    ~SourceFile()
    {
        if (file_)
            fclose(file_);  // read-only: nothing is lost when closing fails
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    const std::string& error() const { return error_; }
    uint64_t size() const { return size_; }

    // `count` bytes from `offset`; false (error() says why) when they cannot all be read.
    bool read(uint64_t offset, uint64_t count, ByteVector* bytes)
    {
        if (count > Id3v2TagRoom::kMostBytes || offset > size_ || count > size_ - offset) {
            error_ = "it ends early";
            return false;
        }
        *bytes = ByteVector(static_cast<unsigned>(count), 0);
        if (count == 0)
            return true;
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
            fread(bytes->data(), 1, count, file_) != count) {
            error_ = ferror(file_) ? "a read error" : "it ends early";
            return false;
        }
        return true;
    }

private:
    FILE* file_;
    uint64_t size_ = 0;
    std::string error_;
};

uint64_t bigEndian(const ByteVector& bytes, unsigned at, unsigned count)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < count; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct Box {
    ByteVector type;
    uint64_t payload = 0;  // where its contents start
    uint64_t end = 0;
};

// The boxes from `from` to `to`, in order. A box shorter than its header or running
// past `to` ends the list and sets *damaged; so do stray bytes at the end, unless they
// are zeros (QuickTime ends some lists with four).
std::vector<Box> boxesIn(SourceFile& file, uint64_t from, uint64_t to, bool* damaged)
{
    std::vector<Box> boxes;
    *damaged = false;
    for (uint64_t at = from; at < to;) {
        ByteVector head;
        if (!file.read(at, std::min<uint64_t>(to - at, 16), &head)) {
            *damaged = true;
            break;
        }
        if (head.size() < 8) {
            *damaged = std::any_of(head.begin(), head.end(), [](char c) { return c != 0; });
            break;
        }
        uint64_t size = bigEndian(head, 0, 4);
        uint64_t header = 8;
        if (size == 1) {
            header = 16;
            size = head.size() < 16 ? 0 : bigEndian(head, 8, 8);
        } else if (size == 0) {
            size = to - at;  // to the end of its parent
        }
        if (size < header || size > to - at) {
            *damaged = true;
            break;
        }
        boxes.push_back({head.mid(4, 4), at + header, at + size});
        at += size;
    }
    return boxes;
}

// Where the tag list (moov/udta/meta/ilst) lies; false when there is none, with
// *damaged set when the boxes on the way could not be read.
bool findTagList(SourceFile& file, Box* list, bool* damaged)
{
    Box parent{ByteVector(), 0, file.size()};
    for (const char* type : {"moov", "udta", "meta", "ilst"}) {
        uint64_t from = parent.payload;
        if (parent.type == "meta") {
            // A full box (four bytes of version and flags first), except QuickTime's.
            ByteVector head;
            if (!file.read(from, std::min<uint64_t>(parent.end - from, 8), &head)) {
                *damaged = true;
                return false;
            }
            if (!(head.size() == 8 && head.mid(4, 4) == "hdlr"))
                from += 4;
            if (from > parent.end) {
                *damaged = true;
                return false;
            }
        }
        bool broken = false;
        const std::vector<Box> boxes = boxesIn(file, from, parent.end, &broken);
        auto found = std::find_if(boxes.begin(), boxes.end(), [&](const Box& box) { return box.type == type; });
        if (found == boxes.end()) {
            *damaged = broken;
            return false;
        }
        parent = *found;
    }
    *list = parent;
    return true;
}

// The data types of an item's values.
constexpr uint32_t kUtf8Text = 1;
constexpr uint32_t kUtf16Text = 2;
constexpr uint32_t kImplicit = 0;  // numbers and flags, as ffmpeg and iTunes write them
constexpr uint32_t kInteger = 21;

// An item's name and value longer than this are no names.
constexpr uint64_t kLongestName = 4096;

struct Mp4Value {
    uint32_t type = 0;
    uint64_t offset = 0;  // of the value's bytes in the file
    uint64_t size = 0;
};

// One item of the tag list: its atom, a custom field's "mean" and "name", its values.
struct Mp4Item {
    ByteVector atom;
    ByteVector mean;
    ByteVector name;
    std::vector<Mp4Value> values;
    std::string damage;  // why it could not be read; "" when it could
};

Mp4Item readItem(SourceFile& file, const Box& box)
{
    Mp4Item item;
    item.atom = box.type;
    bool damaged = false;
    std::string failure;
    auto read = [&](uint64_t offset, uint64_t count, ByteVector* bytes) {
        if (file.read(offset, count, bytes))
            return true;
        failure = file.error();
        return false;
    };
    for (const Box& child : boxesIn(file, box.payload, box.end, &damaged)) {
        const uint64_t size = child.end - child.payload;
        ByteVector head;
        if (child.type == "data") {
            // Version (1 byte), type (3 bytes), locale (4 bytes), then the value.
            if (size < 8 || !read(child.payload, 8, &head))
                damaged = true;
            else
                item.values.push_back({static_cast<uint32_t>(bigEndian(head, 1, 3)), child.payload + 8, size - 8});
        } else if (child.type == "mean" || child.type == "name") {
            // Version and flags (4 bytes), then the text.
            if (size < 4 || size > kLongestName || !read(child.payload + 4, size - 4, &head))
                damaged = true;
            else
                (child.type == "mean" ? item.mean : item.name) = head;
        }
    }
    if (!failure.empty())
        item.damage = failure;
    else if (damaged || item.values.empty())
        item.damage = "its atom is damaged";
    return item;
}

// The text of UTF-8 bytes, every byte outside a valid sequence replaced by U+FFFD;
// *replaced says whether any was.
std::string validUtf8(const ByteVector& bytes, bool* replaced)
{
    return ValidUtf8(std::string(bytes.data(), bytes.size()), replaced);
}

// The text of an item, several values joined; false (noted) when it has none to give.
// A NUL ends a text where it stands (trailing ones are a terminator some writers add);
// what follows one inside is noted, as is UTF-8 that is not valid.
bool itemText(Carrier& carrier, SourceFile& file, const Mp4Item& item, const std::string& field, String* text)
{
    TagLib::StringList values;
    bool cut = false;
    bool replaced = false;
    for (const Mp4Value& value : item.values) {
        if (value.type != kUtf8Text && value.type != kUtf16Text) {
            noteField(carrier, field, is(field) + " stored as data, not as text, " + leftOutOf(field));
            return false;
        }
        if (value.size > Id3v2TagRoom::kMostBytes) {
            noteTooLarge(carrier, field);
            return false;
        }
        ByteVector bytes;
        if (!file.read(value.offset, value.size, &bytes)) {
            noteDamaged(carrier, field, file.error());
            return false;
        }
        std::string utf8 =
            value.type == kUtf8Text ? validUtf8(bytes, &replaced) : String(bytes, String::UTF16BE).to8Bit(true);
        while (!utf8.empty() && utf8.back() == '\0')
            utf8.pop_back();
        const size_t nul = utf8.find('\0');
        if (nul != std::string::npos) {
            utf8.resize(nul);
            cut = true;
        }
        values.append(String(utf8, String::UTF8));
    }
    if (cut)
        noteField(carrier, field,
                  (plural(field) ? "hold" : "holds") +
                      std::string(" a NUL character, so only the text before it is in its MP3"));
    if (replaced)
        noteField(carrier, field,
                  is(field) + " not valid UTF-8 text; its MP3 shows \xEF\xBF\xBD for the bytes that are not");
    *text = joinedValues(values);
    return true;
}

// The first value of an item as an unsigned big-endian number of `bytes` bytes at
// `offset` (the numbers of trkn and disk lie at 2 and 4; tmpo, cpil and gnre hold one);
// false (noted) when it holds no such number.
bool itemNumber(Carrier& carrier, SourceFile& file, const Mp4Item& item, const std::string& field, unsigned offset,
                unsigned bytes, uint64_t* number)
{
    const Mp4Value& value = item.values.front();
    ByteVector data;
    if ((value.type != kImplicit && value.type != kInteger) || value.size < offset + bytes || value.size > 16) {
        noteField(carrier, field, is(field) + " not stored as a number, " + leftOutOf(field));
        return false;
    }
    if (!file.read(value.offset, value.size, &data)) {
        noteDamaged(carrier, field, file.error());
        return false;
    }
    *number = bigEndian(data, offset, bytes);
    return true;
}

// "n/N" of a track or disc item: two unsigned 16-bit numbers after two bytes of
// nothing (the total may be missing).
void addNumberPair(Carrier& carrier, SourceFile& file, const Mp4Item& item, const char* id, const std::string& field)
{
    uint64_t number = 0;
    uint64_t total = 0;
    if (!itemNumber(carrier, file, item, field, 2, 2, &number))
        return;
    if (item.values.front().size >= 6 && !itemNumber(carrier, file, item, field, 4, 2, &total))
        return;
    addText(carrier, id, numberOf(number, total));
}

// A custom field ("----"): iTunes' own (com.apple.iTunes) become TXXX frames named as
// they are; those of other programs are noted.
void addCustomField(Carrier& carrier, SourceFile& file, const Mp4Item& item)
{
    bool replaced = false;
    const std::string mean = validUtf8(item.mean, &replaced);
    const std::string name = validUtf8(item.name, &replaced);
    const std::string field = "custom field \"" + name + "\"";
    if (mean.empty() || name.empty()) {
        noteDamaged(carrier, name.empty() ? "custom field" : field, "its atom is damaged");
        return;
    }
    if (mean != "com.apple.iTunes") {
        carrier.leftOut.push_back("----:" + mean + ":" + name);
        return;
    }
    if (listed(kEncodingCustomFields, ByteVector(name.c_str())))
        return;
    String text;
    if (itemText(carrier, file, item, field, &text))
        addUserText(carrier, String(name, String::UTF8), text);
}

// Every picture of a covr item. One that can never fit into a tag is not read at all.
void addCovers(Carrier& carrier, SourceFile& file, const Mp4Item& item)
{
    for (const Mp4Value& value : item.values) {
        if (value.size > Id3v2TagRoom::kMostBytes - kTagPadding) {
            notePictureTooLarge(carrier, ++carrier.pictureCount);
            continue;
        }
        ByteVector bytes;
        if (!file.read(value.offset, value.size, &bytes)) {
            noteDamaged(carrier, "picture " + std::to_string(carrier.pictureCount + 1), file.error());
            ++carrier.pictureCount;
            continue;
        }
        addPicture(carrier, bytes, PictureFrame::Other);
    }
}

// One item of the tag list into its frame.
void addMp4Item(Carrier& carrier, SourceFile& file, const Mp4Item& item, bool textGenre)
{
    const Field* field = fieldOfAtom(item.atom);
    if (!field) {
        if (item.atom == "----")
            addCustomField(carrier, file, item);
        else if (!listed(kEncodingAtoms, item.atom))
            carrier.leftOut.push_back(latin1Name(item.atom));
        return;
    }
    const std::string name = field->name;
    String text;
    uint64_t number = 0;
    switch (field->how) {
    case Carry::Text:
        if (itemText(carrier, file, item, name, &text))
            addText(carrier, field->frame, text);
        break;
    case Carry::Year:
        if (itemText(carrier, file, item, name, &text))
            addYear(carrier, text);
        break;
    case Carry::GenreNumber:
        // The ID3v1 genre's number plus one; a text genre, when there is one, says more.
        if (!textGenre && itemNumber(carrier, file, item, name, 0, 2, &number)) {
            const String genre =
                number > 0 && number <= 256 ? TagLib::ID3v1::genre(static_cast<int>(number) - 1) : String();
            if (genre.isEmpty())
                noteField(carrier, name,
                          "is number " + std::to_string(number) + ", which names none, so it was left out of its MP3");
            addText(carrier, field->frame, genre);
        }
        break;
    case Carry::Comment:
        if (itemText(carrier, file, item, name, &text))
            addLanguageText<TagLib::ID3v2::CommentsFrame>(carrier, field->frame, text, String(), kLanguage);
        break;
    case Carry::Lyrics:
        if (itemText(carrier, file, item, name, &text))
            addLanguageText<TagLib::ID3v2::UnsynchronizedLyricsFrame>(carrier, field->frame, text, String(), kLanguage);
        break;
    case Carry::NumberPair:
        addNumberPair(carrier, file, item, field->frame, name);
        break;
    case Carry::Number:
        if (itemNumber(carrier, file, item, name, 0, 2, &number) && number > 0)
            addText(carrier, field->frame, String(std::to_string(number)));
        break;
    case Carry::Flag:
        if (itemNumber(carrier, file, item, name, 0, 1, &number) && number != 0)
            addText(carrier, field->frame, "1");
        break;
    case Carry::Pictures:
        addCovers(carrier, file, item);
        break;
    }
}

// The name a note gives an item that could not be read.
std::string itemField(const Mp4Item& item)
{
    if (const Field* field = fieldOfAtom(item.atom))
        return field->name;
    if (item.atom == "----" && !item.name.isEmpty()) {
        bool replaced = false;
        return "custom field \"" + validUtf8(item.name, &replaced) + "\"";
    }
    return "field " + latin1Name(item.atom);
}

void readMp4(const std::string& path, Carrier& carrier)
{
    SourceFile file(path);
    if (!file.error().empty()) {
        noteUnreadable(carrier, file.error());
        return;
    }
    Box list;
    bool damaged = false;
    if (!findTagList(file, &list, &damaged)) {
        if (damaged)
            noteUnreadable(carrier, "its MP4 structure is not readable");
        return;  // no tags
    }
    std::vector<Mp4Item> items;
    for (const Box& box : boxesIn(file, list.payload, list.end, &damaged))
        items.push_back(readItem(file, box));
    if (damaged)
        carrier.notes.push_back("fields of " + carrier.sourceName +
                                " could not be read (their atoms are damaged), so they were left out of its MP3");
    const bool textGenre = std::any_of(
        items.begin(), items.end(), [](const Mp4Item& item) { return item.atom == "\251gen" && item.damage.empty(); });
    for (const Mp4Item& item : items) {
        if (!item.damage.empty()) {
            noteDamaged(carrier, itemField(item), item.damage);
            continue;
        }
        addMp4Item(carrier, file, item, textGenre);
    }
}

// ---- An ID3v2 tag in front of a raw AAC stream ----

// The values of a source frame; false (noted) when TagLib found UTF-8 in it that is not
// valid and kept nothing of it. `before` is the count of bytes ahead of its texts (the
// encoding; COMM and USLT: and the language), `texts` the texts TagLib read.
bool wholeText(Carrier& carrier, const TagLib::ID3v2::Frame& frame, String::Type encoding, unsigned before,
               const TagLib::StringList& texts, const std::string& field)
{
    if (encoding != String::UTF8)
        return true;
    // Valid UTF-8 comes back byte for byte: one NUL between texts, and one at the end
    // that some writers add.
    size_t read = texts.isEmpty() ? 0 : texts.size() - 1;
    for (const String& text : texts)
        read += text.to8Bit(true).size();
    if (before + read + 1 >= frame.size())
        return true;
    noteField(carrier, field, is(field) + " not valid UTF-8 text, " + leftOutOf(field));
    return false;
}

// The text of one text frame of the source, several values joined; "" (noted) when it
// cannot be read.
String id3Text(Carrier& carrier, const TagLib::ID3v2::Frame& frame, const std::string& field)
{
    auto* text = dynamic_cast<const TextFrame*>(&frame);
    if (!text) {
        noteDamaged(carrier, field, "its frame is not a text");
        return String();
    }
    if (!wholeText(carrier, frame, text->textEncoding(), 1, text->fieldList(), field))
        return String();
    return joinedValues(text->fieldList());
}

// A comment or lyrics of the source, with its language and description. iTunes' own
// comments about the AAC encoding (gapless data) are left out.
template <typename Frame>
void addId3LanguageText(Carrier& carrier, const TagLib::ID3v2::Frame& source, const char* id, const std::string& field)
{
    auto* frame = dynamic_cast<const Frame*>(&source);
    if (!frame) {
        noteDamaged(carrier, field, "its frame is damaged");
        return;
    }
    if (listed(kEncodingCustomFields, ByteVector(frame->description().to8Bit(true).c_str())))
        return;
    const std::string named =
        frame->description().isEmpty() ? field : field + " \"" + frame->description().to8Bit(true) + "\"";
    if (!wholeText(carrier, source, frame->textEncoding(), 4,
                   TagLib::StringList(frame->description()).append(frame->text()), named))
        return;
    if (!addLanguageText<Frame>(carrier, id, frame->text(), frame->description(), languageOf(frame->language())))
        noteField(carrier, named, is(named) + " there twice in one language, so the second was left out of its MP3");
}

// A custom field (TXXX) of the source; iTunes' gapless data is left out.
void addId3UserText(Carrier& carrier, const TagLib::ID3v2::Frame& source)
{
    auto* frame = dynamic_cast<const UserTextFrame*>(&source);
    if (!frame) {
        noteDamaged(carrier, "custom field", "its frame is damaged");
        return;
    }
    if (listed(kEncodingCustomFields, ByteVector(frame->description().to8Bit(true).c_str())))
        return;
    const std::string field = fieldOf(*frame);
    TagLib::StringList values = frame->fieldList();  // the description first
    if (!wholeText(carrier, source, frame->textEncoding(), 1, values, field))
        return;
    if (!values.isEmpty())
        values.erase(values.begin());
    addUserText(carrier, frame->description(), joinedValues(values));
}

void readId3(const std::string& path, Carrier& carrier)
{
    TagLib::MPEG::File file(path.c_str(), false);
    TagLib::ID3v2::Tag* source = file.isValid() ? file.ID3v2Tag(false) : nullptr;
    const TagLib::ID3v2::Header* header = source ? source->header() : nullptr;
    if (!header || header->majorVersion() < 2 || header->majorVersion() > 4 || header->tagSize() == 0) {
        noteUnreadable(carrier, "its ID3v2 tag is damaged or of an unknown version");
        return;
    }
    // TagLib reads every version as ID3v2.4: "TYER" arrives as "TDRC".
    const bool grouping = !source->frameList("TIT1").isEmpty();
    bool genre = false;
    for (TagLib::ID3v2::Frame* frame : source->frameList()) {
        const ByteVector id = frame->frameID();
        const Field* field = fieldOfFrame(id);
        const bool asItIs =
            field && id != "TCON" &&
            (field->how == Carry::Text || field->how == Carry::NumberPair || field->how == Carry::Number);
        if (asItIs) {
            addText(carrier, field->frame, id3Text(carrier, *frame, field->name));
        } else if (id == "GRP1") {
            // iTunes' grouping since 12.5; TIT1 before it.
            if (!grouping)
                addText(carrier, "TIT1", id3Text(carrier, *frame, "grouping"));
        } else if (id == "TDRC") {
            addYear(carrier, id3Text(carrier, *frame, "year"));
        } else if (id == "TCON") {
            // genre() reads the numeric references ("(17)", "17") as names.
            if (!genre && !id3Text(carrier, *frame, "genre").isEmpty())
                addText(carrier, "TCON", source->genre());
            genre = true;
        } else if (id == "TCMP") {
            const String compilation = id3Text(carrier, *frame, "compilation flag");
            if (!compilation.isEmpty() && compilation != "0")
                addText(carrier, "TCMP", "1");
        } else if (id == "COMM") {
            addId3LanguageText<TagLib::ID3v2::CommentsFrame>(carrier, *frame, "COMM", "comment");
        } else if (id == "USLT") {
            addId3LanguageText<TagLib::ID3v2::UnsynchronizedLyricsFrame>(carrier, *frame, "USLT", "lyrics");
        } else if (id == "TXXX") {
            addId3UserText(carrier, *frame);
        } else if (id == "APIC") {
            if (auto* picture = dynamic_cast<PictureFrame*>(frame))
                addPicture(carrier, picture->picture(), picture->type());
            else
                noteDamaged(carrier, "picture " + std::to_string(++carrier.pictureCount), "its frame is damaged");
        } else if (!listed(kEncodingFrames, id)) {
            carrier.leftOut.push_back(latin1Name(id));
        }
    }
}

// ---- The MP3's tag ----

// The frames of `list`, to be walked while the tag changes. Never a FrameList copy: the
// tag's own list, shared with a copy, is detached on the first change, and TagLib's
// detached list no longer deletes its frames with the tag.
std::vector<TagLib::ID3v2::Frame*> framesOf(const TagLib::ID3v2::FrameList& list)
{
    return {list.begin(), list.end()};
}

// The carried frames, then the pictures while they fit, as one ID3v2.3 tag; empty when
// nothing is carried. A frame or picture that would take the tag past the size its
// header can state is left out with a note.
ByteVector renderTag(Carrier& carrier)
{
    Id3v2TagRoom room(kTagPadding);
    // A frame renders to the same size in ID3v2.3 as in TagLib's own ID3v2.4: its
    // header is 10 bytes in both, and its texts are Latin-1 or UTF-16 here.
    for (TagLib::ID3v2::Frame* frame : framesOf(carrier.tag.frameList())) {
        if (!room.take(frame->render().size())) {
            noteTooLarge(carrier, fieldOf(*frame));
            carrier.tag.removeFrame(frame);  // and deletes it
        }
    }
    unsigned carried = 0;
    for (const SourcePicture& picture : carrier.pictures) {
        std::unique_ptr<PictureFrame> frame = pictureFrame(picture, carried);
        if (!room.take(uint64_t(frame->render().size()) + picture.bytes.size())) {
            notePictureTooLarge(carrier, picture.number);
            continue;
        }
        frame->setPicture(picture.bytes);
        carrier.tag.addFrame(frame.release());
        ++carried;
    }
    if (carrier.tag.frameList().isEmpty())
        return ByteVector();
    ByteVector bytes = carrier.tag.render(TagLib::ID3v2::v3);
    // The header must state the tag's own size: a size that wrapped would hide the audio.
    const unsigned headerSize = TagLib::ID3v2::Header::size();
    const TagLib::ID3v2::Header header(bytes.mid(0, headerSize));
    if (bytes.size() < headerSize || header.majorVersion() != 3 || header.completeTagSize() != bytes.size() ||
        header.tagSize() > Id3v2TagRoom::kMostBytes) {
        carrier.notes.push_back("the tags of " + carrier.sourceName +
                                " could not be put into an ID3v2 tag of the right size, so its MP3 has none");
        return ByteVector();
    }
    return bytes;
}

// Reads the first `count` bytes of the file; fewer when it is shorter.
std::string leadingBytes(const std::string& path, size_t count, std::string* error)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        *error = strerror(errno);
        return "";
    }
    std::string bytes(count, '\0');
    bytes.resize(fread(bytes.data(), 1, count, file));
    if (ferror(file))
        *error = "a read error";
    fclose(file);  // read-only: nothing is lost when closing fails
    return bytes;
}

// The new MP3 handed to the replacement: the tag, then the old file's audio read in
// pieces, so that tagging costs the same memory for an MP3 of any length.
struct TaggedMp3 {
    const ByteVector* tag;
    size_t tagSent = 0;
    FILE* audio = nullptr;    // positioned at the first byte after an old tag
    uintmax_t audioLeft = 0;  // bytes of audio still to send
};

long nextTaggedPiece(void* context, char* buffer, size_t capacity)
{
    auto* mp3 = static_cast<TaggedMp3*>(context);
    if (mp3->tagSent < mp3->tag->size()) {
        const size_t n = std::min(capacity, static_cast<size_t>(mp3->tag->size() - mp3->tagSent));
        memcpy(buffer, mp3->tag->data() + mp3->tagSent, n);
        mp3->tagSent += n;
        return static_cast<long>(n);
    }
    const size_t want = static_cast<size_t>(std::min<uintmax_t>(capacity, mp3->audioLeft));
    if (want == 0)
        return 0;
    const size_t got = fread(buffer, 1, want, mp3->audio);
    if (got != want) {
        // Shorter than it was a moment ago: it changed while it was read.
        errno = ferror(mp3->audio) ? EIO : ESTALE;
        return -1;
    }
    mp3->audioLeft -= got;
    return static_cast<long>(got);
}

// Puts `tag` in front of the MP3's audio, in place of an ID3v2 tag already there;
// "" when done, else why not.
std::string putInFront(const std::string& mp3Path, const ByteVector& tag)
{
    std::string followed;
    const std::string unfollowed = FollowOutputPath(mp3Path, &followed);
    if (!unfollowed.empty())
        return unfollowed;
    const fs::path target(followed);
    std::error_code code;
    const std::uintmax_t size = fs::file_size(target, code);
    if (code)
        return code.message();
    const fs::perms mode = fs::status(target, code).permissions();
    if (code)
        return code.message();
    FILE* file = fopen(target.c_str(), "rb");
    if (!file)
        return strerror(errno);
    char head[10] = {0};
    const size_t headSize = TagLib::ID3v2::Header::size();
    size_t oldTag = 0;
    if (size >= headSize && fread(head, 1, headSize, file) == headSize && memcmp(head, "ID3", 3) == 0) {
        TagLib::ID3v2::Header header(ByteVector(head, static_cast<unsigned>(headSize)));
        if (header.tagSize() > 0 && header.completeTagSize() <= size)
            oldTag = header.completeTagSize();
    }
    if (fseeko(file, static_cast<off_t>(oldTag), SEEK_SET) != 0) {
        const int error = errno;
        fclose(file);
        return strerror(error);
    }
    TaggedMp3 tagged{&tag, 0, file, size - oldTag};
    const int written = platform::replaceFileThroughFrom(target.c_str(), Mp3TagsTemporaryPath(target.string()).c_str(),
                                                         nextTaggedPiece, &tagged, static_cast<unsigned>(mode) & 07777);
    fclose(file);  // read-only: nothing is lost when closing fails
    if (written == ESTALE)
        return "it changed while it was read";
    return written ? strerror(written) : "";
}

std::string joined(const std::vector<std::string>& notes)
{
    std::string text;
    for (const std::string& note : notes)
        text += (text.empty() ? "" : "; ") + note;
    return text;
}

}  // namespace

std::string Mp3TagsTemporaryPath(const std::string& mp3Path)
{
    // Beside the file a link leads to, where the tagged MP3 replaces it; a link that is
    // not followed leaves the copy beside the link.
    std::string followed;
    const fs::path target(platform::followOutputLinks(mp3Path, &followed, nullptr) == 0 ? followed : mp3Path);
    return (target.parent_path() / platform::hiddenNameBeside(target.filename().string(), ".tags")).string();
}

namespace {

// One note for the fields of kinds no MP3 is given, each named once.
void noteLeftOut(Carrier& carrier)
{
    std::vector<std::string> names;
    for (const std::string& name : carrier.leftOut)
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    if (names.empty())
        return;
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    carrier.notes.push_back((names.size() == 1 ? "the field " : "the fields ") + list + " of " + carrier.sourceName +
                            (names.size() == 1 ? " is of a kind" : " are of kinds") + " brisktune does not carry, so " +
                            (names.size() == 1 ? "it was" : "they were") + " left out of its MP3");
}

// Reads the source's tags into the carrier; false when the source cannot be read (the
// note says so).
bool collect(const std::string& sourcePath, Carrier& carrier)
{
    carrier.sourceName = NameOf(sourcePath);
    std::string error;
    const std::string start = leadingBytes(sourcePath, 12, &error);
    if (!error.empty()) {
        noteUnreadable(carrier, error);
        return false;
    }
    // What the file is decides, not its name: the decoder has read it as one of these.
    const bool id3 = start.compare(0, 3, "ID3") == 0;
    const bool adts = start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0xFF &&
                      (static_cast<unsigned char>(start[1]) & 0xF6) == 0xF0;
    const bool adif = start.compare(0, 4, "ADIF") == 0;
    if (id3)
        readId3(sourcePath, carrier);
    else if (!adts && !adif)
        readMp4(sourcePath, carrier);
    // A raw stream without an ID3v2 tag in front has no tags.
    noteLeftOut(carrier);
    return true;
}

}  // namespace

namespace {

constexpr const char* kGainName = "REPLAYGAIN_TRACK_GAIN";
constexpr const char* kPeakName = "REPLAYGAIN_TRACK_PEAK";

void replaceText(Carrier& carrier, const char* id, const String& value)
{
    carrier.tag.removeFrames(id);
    addText(carrier, id, value);
}

// The ReplayGain frames, of Latin-1 text so that their values can be found and
// written over in place; the source's own values, of other audio, go.
void addReplayGainPlaceholders(Carrier& carrier, bool album)
{
    for (TagLib::ID3v2::Frame* frame : framesOf(carrier.tag.frameList("TXXX"))) {
        auto* text = dynamic_cast<UserTextFrame*>(frame);
        if (text && text->description().upper().startsWith("REPLAYGAIN_"))
            carrier.tag.removeFrame(frame);
    }
    std::vector<std::pair<const char*, const char*>> frames = {{kGainName, kGainPlaceholder},
                                                               {kPeakName, kPeakPlaceholder}};
    if (album) {
        frames.emplace_back(kAlbumGainFrame, kGainPlaceholder);
        frames.emplace_back(kAlbumPeakFrame, kPeakPlaceholder);
    }
    for (const auto& [name, value] : frames) {
        auto* frame = new UserTextFrame(String::Latin1);
        frame->setDescription(name);
        frame->setText(value);
        carrier.tag.addFrame(frame);
    }
}

void addChapters(Carrier& carrier, const std::vector<Mp3Chapter>& chapters)
{
    TagLib::ByteVectorList ids;
    for (size_t i = 0; i < chapters.size(); ++i) {
        const ByteVector id = ByteVector(("chp" + std::to_string(i)).c_str());
        TagLib::ID3v2::FrameList embedded;
        if (!chapters[i].title.empty()) {
            const String title(chapters[i].title, String::UTF8);
            auto* frame = new TextFrame("TIT2", encodingFor(title));
            frame->setText(title);
            embedded.append(frame);
        }
        // The byte offsets are unknown, which the frame says with all ones.
        carrier.tag.addFrame(new TagLib::ID3v2::ChapterFrame(id, chapters[i].startMs, chapters[i].endMs, 0xFFFFFFFF,
                                                             0xFFFFFFFF, embedded));
        ids.append(id);
    }
    auto* toc = new TagLib::ID3v2::TableOfContentsFrame("toc", ids);
    toc->setIsTopLevel(true);
    toc->setIsOrdered(true);
    carrier.tag.addFrame(toc);
}

void addExtras(Carrier& carrier, const Mp3TagExtras& extras)
{
    if (!extras.title.empty())
        replaceText(carrier, "TIT2", String(extras.title, String::UTF8));
    if (extras.trackNumber > 0)
        replaceText(carrier, "TRCK",
                    String(std::to_string(extras.trackNumber) + "/" + std::to_string(extras.trackCount), String::UTF8));
    if (extras.replayGain)
        addReplayGainPlaceholders(carrier, extras.albumGain);
    if (!extras.chapters.empty())
        addChapters(carrier, extras.chapters);
}

// Where the value of the TXXX frame `name` begins in `tag` (Latin-1: its description,
// a NUL, then the value); 0 when it is not there.
size_t valueOf(const ByteVector& tag, const char* name, const char* value)
{
    ByteVector pattern(name);
    pattern.append('\0');
    pattern.append(ByteVector(value));
    const int at = tag.find(pattern);
    return at < 0 ? 0 : static_cast<size_t>(at) + strlen(name) + 1;
}

}  // namespace

std::string RenderMp3Tags(const std::string& sourcePath, std::vector<uint8_t>* tag, Mp3TagExtras* extras)
{
    tag->clear();
    Carrier carrier;
    // An unreadable source keeps its note; what this MP3 is given of its own stays.
    collect(sourcePath, carrier);
    if (extras)
        addExtras(carrier, *extras);
    const ByteVector bytes = renderTag(carrier);
    tag->assign(bytes.begin(), bytes.end());
    if (extras && extras->replayGain) {
        extras->gainAt = valueOf(bytes, kGainName, kGainPlaceholder);
        extras->peakAt = valueOf(bytes, kPeakName, kPeakPlaceholder);
    }
    return joined(carrier.notes);
}

std::string WriteMp3Tags(const std::string& sourcePath, const std::string& mp3Path)
{
    Carrier carrier;
    if (!collect(sourcePath, carrier))
        return joined(carrier.notes);
    const ByteVector bytes = renderTag(carrier);
    if (!bytes.isEmpty()) {
        std::string failure = putInFront(mp3Path, bytes);
        if (!failure.empty())
            carrier.notes.push_back("the tags of " + carrier.sourceName + " could not be written into " + mp3Path +
                                    " (" + failure + "); the MP3 is complete without them");
    }
    return joined(carrier.notes);
}
