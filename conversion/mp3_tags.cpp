#include "conversion/mp3_tags.h"

#include "conversion/file_paths.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/replace_file.h"

namespace fs = std::filesystem;
using TagLib::ByteVector;
using TagLib::String;
using PictureFrame = TagLib::ID3v2::AttachedPictureFrame;

namespace {

// The language of comments and lyrics: the sources carry none, and "eng" is what
// players look for (iTunes writes it too).
const char kLanguage[] = "eng";

// What goes into the MP3's tag, and what the user should hear about.
struct Carrier {
    TagLib::ID3v2::Tag tag;  // built in memory, rendered as ID3v2.3
    std::string sourceName;
    int pictureCount = 0;  // pictures the source holds, carried or not
    std::vector<std::string> notes;
};

// ID3v2.3 knows Latin-1 and UTF-16 only.
String::Type encodingFor(const String& text)
{
    return text.isLatin1() ? String::Latin1 : String::UTF16;
}

void addText(Carrier& carrier, const char* id, const String& value)
{
    if (value.isEmpty())
        return;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(ByteVector(id), encodingFor(value));
    frame->setText(value);
    carrier.tag.addFrame(frame);  // the tag owns its frames
}

void addComment(Carrier& carrier, const String& value)
{
    if (value.isEmpty())
        return;
    auto* frame = new TagLib::ID3v2::CommentsFrame(encodingFor(value));
    frame->setLanguage(kLanguage);
    frame->setText(value);
    carrier.tag.addFrame(frame);
}

void addLyrics(Carrier& carrier, const String& value)
{
    if (value.isEmpty())
        return;
    auto* frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(encodingFor(value));
    frame->setLanguage(kLanguage);
    frame->setText(value);
    carrier.tag.addFrame(frame);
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

// "n/N", "n" without a total; nothing without a number.
String numberOf(int number, int total)
{
    if (number <= 0)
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

// Carries one picture of the source: the first carried one is the front cover, the
// others keep their kind. Descriptions differ, as ID3v2 asks of pictures in one tag.
void addPicture(Carrier& carrier, const ByteVector& bytes, PictureFrame::Type kind)
{
    const int number = ++carrier.pictureCount;
    const char* mime = pictureType(bytes);
    if (!mime) {
        carrier.notes.push_back("picture " + std::to_string(number) + " of " + carrier.sourceName +
                                " is neither JPEG nor PNG, so it was left out of its MP3; store it in the source " +
                                "as JPEG or PNG to carry it");
        return;
    }
    const unsigned carried = carrier.tag.frameList("APIC").size();
    auto* frame = new PictureFrame;
    frame->setTextEncoding(String::Latin1);
    frame->setMimeType(mime);
    if (carried == 0)
        frame->setType(PictureFrame::FrontCover);
    else
        frame->setType(kind == PictureFrame::FrontCover ? PictureFrame::Other : kind);
    frame->setDescription(carried == 0 ? String() : String("Picture " + std::to_string(carried + 1)));
    frame->setPicture(bytes);
    carrier.tag.addFrame(frame);
}

void noteUnreadable(Carrier& carrier, const std::string& why)
{
    carrier.notes.push_back("the tags of " + carrier.sourceName + " could not be read (" + why +
                            "), so its MP3 has none; check them with a tag editor");
}

// The iTunes-style atoms of an MP4 file.
void readMp4(const std::string& path, Carrier& carrier)
{
    TagLib::MP4::File file(path.c_str(), false);
    TagLib::MP4::Tag* source = file.isValid() ? file.tag() : nullptr;
    if (!source) {
        noteUnreadable(carrier, "its MP4 structure is not readable");
        return;
    }
    const TagLib::MP4::ItemMap& items = source->itemMap();
    auto item = [&](const char* key) {
        // TagLib names the atoms in Latin-1 ("\251nam" is "©nam").
        auto found = items.find(String(key, String::Latin1));
        return found == items.end() ? TagLib::MP4::Item() : found->second;
    };
    auto text = [&](const char* key) {
        TagLib::MP4::Item value = item(key);
        return value.isValid() ? value.toStringList().toString(", ") : String();
    };
    // An item that is not there holds no number: its pair must not be read.
    auto pair = [&](const char* key) {
        TagLib::MP4::Item value = item(key);
        return value.isValid() ? value.toIntPair() : TagLib::MP4::Item::IntPair{0, 0};
    };
    addText(carrier, "TIT2", text("\251nam"));
    addText(carrier, "TPE1", text("\251ART"));
    addText(carrier, "TALB", text("\251alb"));
    addText(carrier, "TPE2", text("aART"));
    TagLib::MP4::Item::IntPair track = pair("trkn");
    addText(carrier, "TRCK", numberOf(track.first, track.second));
    TagLib::MP4::Item::IntPair disc = pair("disk");
    addText(carrier, "TPOS", numberOf(disc.first, disc.second));
    addText(carrier, "TYER", yearOf(text("\251day")));
    // TagLib turns the numeric "gnre" atom into "©gen" text.
    addText(carrier, "TCON", text("\251gen"));
    addComment(carrier, text("\251cmt"));
    addText(carrier, "TCOM", text("\251wrt"));
    addLyrics(carrier, text("\251lyr"));
    if (item("cpil").isValid() && item("cpil").toBool())
        addText(carrier, "TCMP", "1");
    if (item("tmpo").isValid() && item("tmpo").toInt() > 0)
        addText(carrier, "TBPM", String(std::to_string(item("tmpo").toInt())));
    addText(carrier, "TIT1", text("\251grp"));
    const TagLib::MP4::Item coverItem = item("covr");
    const TagLib::MP4::CoverArtList covers =
        coverItem.isValid() ? coverItem.toCoverArtList() : TagLib::MP4::CoverArtList();
    for (const TagLib::MP4::CoverArt& cover : covers)
        addPicture(carrier, cover.data(), PictureFrame::Other);
}

// The texts of one frame of a source ID3v2 tag, several values joined.
String frameText(const TagLib::ID3v2::Tag& source, const char* id)
{
    const TagLib::ID3v2::FrameList& frames = source.frameList(id);
    return frames.isEmpty() ? String() : frames.front()->toString();
}

// An ID3v2 tag in front of a raw AAC stream.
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
    addText(carrier, "TIT2", frameText(*source, "TIT2"));
    addText(carrier, "TPE1", frameText(*source, "TPE1"));
    addText(carrier, "TALB", frameText(*source, "TALB"));
    addText(carrier, "TPE2", frameText(*source, "TPE2"));
    addText(carrier, "TRCK", frameText(*source, "TRCK"));
    addText(carrier, "TPOS", frameText(*source, "TPOS"));
    addText(carrier, "TYER", yearOf(frameText(*source, "TDRC")));
    // genre() reads the numeric references ("(17)", "17") as names.
    addText(carrier, "TCON", source->genre());
    // Comments with a description are players' private notes (iTunNORM and the like).
    for (TagLib::ID3v2::Frame* frame : source->frameList("COMM")) {
        auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
        if (comment && comment->description().isEmpty()) {
            addComment(carrier, comment->text());
            break;
        }
    }
    addText(carrier, "TCOM", frameText(*source, "TCOM"));
    const TagLib::ID3v2::FrameList& lyrics = source->frameList("USLT");
    if (!lyrics.isEmpty())
        if (auto* frame = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(lyrics.front()))
            addLyrics(carrier, frame->text());
    String compilation = frameText(*source, "TCMP");
    if (!compilation.isEmpty() && compilation != "0")
        addText(carrier, "TCMP", "1");
    addText(carrier, "TBPM", frameText(*source, "TBPM"));
    String grouping = frameText(*source, "TIT1");
    addText(carrier, "TIT1", grouping.isEmpty() ? frameText(*source, "GRP1") : grouping);
    for (TagLib::ID3v2::Frame* frame : source->frameList("APIC"))
        if (auto* picture = dynamic_cast<PictureFrame*>(frame))
            addPicture(carrier, picture->picture(), picture->type());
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
    std::error_code code;
    const fs::path target = fs::canonical(fs::path(mp3Path), code);
    if (code)
        return code.message();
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
    const int error = platform::replaceFileThroughFrom(target.c_str(), Mp3TagsTemporaryPath(target.string()).c_str(),
                                                       nextTaggedPiece, &tagged, static_cast<unsigned>(mode) & 07777);
    fclose(file);  // read-only: nothing is lost when closing fails
    if (error == ESTALE)
        return "it changed while it was read";
    return error ? strerror(error) : "";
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
    std::error_code code;
    fs::path target = fs::canonical(fs::path(mp3Path), code);
    if (code)
        target = fs::path(mp3Path);
    std::string name = ".";
    name += target.filename().string();
    name += ".tags";
    return (target.parent_path() / name).string();
}

namespace {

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
    return true;
}

}  // namespace

std::string RenderMp3Tags(const std::string& sourcePath, std::vector<uint8_t>* tag)
{
    tag->clear();
    Carrier carrier;
    if (collect(sourcePath, carrier) && !carrier.tag.frameList().isEmpty()) {
        const ByteVector bytes = carrier.tag.render(TagLib::ID3v2::v3);
        tag->assign(bytes.begin(), bytes.end());
    }
    return joined(carrier.notes);
}

std::string WriteMp3Tags(const std::string& sourcePath, const std::string& mp3Path)
{
    Carrier carrier;
    if (!collect(sourcePath, carrier))
        return joined(carrier.notes);
    if (!carrier.tag.frameList().isEmpty()) {
        std::string failure = putInFront(mp3Path, carrier.tag.render(TagLib::ID3v2::v3));
        if (!failure.empty())
            carrier.notes.push_back("the tags of " + carrier.sourceName + " could not be written into " + mp3Path +
                                    " (" + failure + "); the MP3 is complete without them");
    }
    return joined(carrier.notes);
}
