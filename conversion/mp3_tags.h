// Carrying a source's tags and pictures into its MP3. This is the one place that uses
// TagLib: nothing of it shows in this header.
//
// The source's tags are read from the iTunes-style atoms of an MP4 file (.m4a, .mp4)
// or from an ID3v2 tag in front of a raw AAC stream, and written into the finished MP3
// as one ID3v2.3 tag in front of its audio. Texts are Latin-1 where they can be, else
// UTF-16. Pictures keep their bytes; only JPEG and PNG are carried, the first as the
// front cover, the others while the tag has room for them. The mapping is tabled in
// README.md; whatever of a source is not carried is named in a note.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The room in one ID3v2 tag. Its size field is four bytes of 7 bits, so everything
// after the 10-byte header (the frames and the padding) must stay within 256 MiB less
// one byte: a larger size wraps, and no player opens the MP3 behind such a tag. The
// frames take their room in order; one that does not fit is refused, and a smaller
// one after it may still fit.
class Id3v2TagRoom {
public:
    static constexpr uint64_t kMostBytes = (uint64_t(1) << 28) - 1;

    explicit Id3v2TagRoom(uint64_t paddingBytes) : used_(paddingBytes) {}

    // Takes room for a frame of `frameBytes` (its header included); false, taking
    // nothing, when it does not fit beside what was taken before.
    bool take(uint64_t frameBytes)
    {
        if (used_ > kMostBytes || frameBytes > kMostBytes - used_)
            return false;
        used_ += frameBytes;
        return true;
    }

    // The size the tag's header states: the frames taken and the padding.
    uint64_t used() const { return used_; }

private:
    uint64_t used_;
};

// A chapter of the MP3, in milliseconds of its own timeline.
struct Mp3Chapter {
    uint32_t startMs = 0;
    uint32_t endMs = 0;
    std::string title;  // UTF-8; "" for none
};

// What the MP3's tag holds beside the source's tags.
// The album's ReplayGain frames (TXXX descriptions), and the placeholders that the
// values of every ReplayGain frame start as: Latin-1 text of the width of a value.
inline constexpr char kAlbumGainFrame[] = "REPLAYGAIN_ALBUM_GAIN";
inline constexpr char kAlbumPeakFrame[] = "REPLAYGAIN_ALBUM_PEAK";
inline constexpr char kGainPlaceholder[] = "+00.00 dB";
inline constexpr char kPeakPlaceholder[] = "0.000000";

struct Mp3TagExtras {
    // Chapters: CHAP frames ("chp0", "chp1", ...) with their titles as TIT2, and one
    // top-level, ordered CTOC ("toc") naming them all, as players of audiobooks read.
    std::vector<Mp3Chapter> chapters;
    std::string title;    // not "": the MP3's title instead of the source's (a chapter's MP3)
    int trackNumber = 0;  // above 0: the MP3's track "n/trackCount" instead of the source's
    int trackCount = 0;
    // The track's ReplayGain as TXXX frames REPLAYGAIN_TRACK_GAIN ("+00.00 dB") and
    // REPLAYGAIN_TRACK_PEAK ("0.000000"), whose values are written once measured;
    // such frames of the source are left out.
    bool replayGain = false;
    // With replayGain: also REPLAYGAIN_ALBUM_GAIN ("+00.00 dB") and REPLAYGAIN_ALBUM_PEAK
    // ("0.000000"), whose values are written once the album is measured
    // (conversion/album_gain.h).
    bool albumGain = false;
    // Out: where those two values begin in the rendered tag (0: not in it).
    size_t gainAt = 0;
    size_t peakAt = 0;
};

// The tags of the source at `sourcePath`, with `extras` (may be null), as one ID3v2.3
// tag, in *tag, for the front of its MP3 (empty when there is nothing to carry).
// Returns the notes WriteMp3Tags would.
std::string RenderMp3Tags(const std::string& sourcePath, std::vector<uint8_t>* tag, Mp3TagExtras* extras = nullptr);

// Writes the tags of the source at `sourcePath` into the finished MP3 at `mp3Path`
// (a symbolic link is followed), replacing an ID3v2 tag that is already in front of
// its audio. A source without tags leaves the MP3 untouched. The tagged MP3 is written
// as a new file and renamed over the old one, so a failure leaves the MP3 as it was.
//
// Never fails the conversion: returns "" when every tag the source holds was carried,
// else notes for the user, joined by "; " on one line, each naming the field: tags
// that could not be read, a field that is damaged, not text or not valid UTF-8 text, a
// text cut at a NUL character, fields of kinds an MP3 is not given, a picture left out
// for being neither JPEG nor PNG or for want of room, a tag that could not be written.
std::string WriteMp3Tags(const std::string& sourcePath, const std::string& mp3Path);

// The new file WriteMp3Tags writes the tagged MP3 into before renaming it over the MP3:
// hidden, beside the MP3 (beside the file a link leads to), ".<name>.tags", the name
// shortened at a character's start to fit 255 bytes. A process
// that ends a conversion by force removes it along with the unfinished MP3.
std::string Mp3TagsTemporaryPath(const std::string& mp3Path);
