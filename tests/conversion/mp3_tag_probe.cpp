#include "mp3_tag_probe.h"

#include <algorithm>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include "support/test_support.h"

namespace {

// The size of an ID3v2 tag from its header: 10 bytes, then the body's size in four
// 7-bit bytes; 0 when the bytes do not start with one.
size_t tagSize(const std::vector<uint8_t>& file)
{
    if (file.size() < 10 || file[0] != 'I' || file[1] != 'D' || file[2] != '3')
        return 0;
    return 10 + (size_t(file[6]) << 21 | size_t(file[7]) << 14 | size_t(file[8]) << 7 | size_t(file[9]));
}

}  // namespace

Mp3TagProbe ProbeMp3Tags(const std::string& path)
{
    Mp3TagProbe probe;
    std::vector<uint8_t> file = testsupport::readFile(path);
    probe.bytes = tagSize(file);
    if (!probe.bytes || probe.bytes > file.size())
        return probe;
    probe.present = true;
    probe.version = file[3];
    // ID3v2.3 frames: four letters, a plain 32-bit size, two flag bytes, the body.
    for (size_t at = 10; probe.version == 3 && at + 10 <= probe.bytes && file[at] != 0;) {
        std::string id(file.begin() + long(at), file.begin() + long(at) + 4);
        size_t size =
            size_t(file[at + 4]) << 24 | size_t(file[at + 5]) << 16 | size_t(file[at + 6]) << 8 | file[at + 7];
        // The loudness every tagged MP3 is given is listed apart from what the source had.
        static const std::string kLoudness = "REPLAYGAIN_TRACK_";
        const bool loudness = id == "TXXX" && size > kLoudness.size() && file[at + 10] == 0 &&
                              std::equal(kLoudness.begin(), kLoudness.end(), file.begin() + long(at) + 11);
        (loudness ? probe.loudnessFrames : probe.frameIds).push_back(id);
        // Comments, lyrics and custom fields are keyed by their descriptions below.
        if (size && !probe.encodings.count(id) && id != "COMM" && id != "USLT" && id != "TXXX")
            probe.encodings[id] = file[at + 10];
        at += 10 + size;
    }

    TagLib::MPEG::File mp3(path.c_str(), false);
    TagLib::ID3v2::Tag* tag = mp3.ID3v2Tag(false);
    if (!tag)
        return probe;
    for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
        // TagLib reads ID3v2.3 as ID3v2.4: the stored TYER arrives as TDRC.
        std::string id = frame->frameID() == "TDRC" ? "TYER" : std::string(frame->frameID().data(), 4);
        // Comments, lyrics and custom fields with a description are told apart by it.
        TagLib::String description;
        if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame))
            description = comment->description();
        else if (auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame))
            description = lyrics->description();
        else if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame))
            description = user->description();
        if (!description.isEmpty()) {
            id += ':';
            id += description.to8Bit(true);
        }
        // The encoding byte as stored, which TagLib keeps.
        if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame))
            probe.encodings.emplace(id, user->textEncoding());
        else if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame))
            probe.encodings.emplace(id, comment->textEncoding());
        else if (auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame))
            probe.encodings.emplace(id, lyrics->textEncoding());
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            Mp3TagProbe::Picture p;
            p.mime = picture->mimeType().to8Bit(true);
            p.type = picture->type();
            p.description = picture->description().to8Bit(true);
            TagLib::ByteVector bytes = picture->picture();
            p.bytes.assign(bytes.begin(), bytes.end());
            probe.pictures.push_back(p);
            continue;
        }
        if (probe.texts.count(id))
            continue;
        if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
            probe.texts[id] = comment->text().to8Bit(true);
            probe.languages[id] = std::string(comment->language().data(), comment->language().size());
        } else if (auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
            probe.texts[id] = lyrics->text().to8Bit(true);
            probe.languages[id] = std::string(lyrics->language().data(), lyrics->language().size());
        } else if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            TagLib::StringList values = user->fieldList();  // the description first
            if (!values.isEmpty())
                values.erase(values.begin());
            probe.texts[id] = values.toString("\n").to8Bit(true);
        } else {
            probe.texts[id] = frame->toString().to8Bit(true);
        }
    }
    return probe;
}

std::vector<uint8_t> Mp3AudioBytes(const std::string& path)
{
    std::vector<uint8_t> file = testsupport::readFile(path);
    size_t skip = tagSize(file);
    if (skip > file.size())
        skip = 0;
    return std::vector<uint8_t>(file.begin() + long(skip), file.end());
}
