/*
 * Saves and loads the record one converted source gives its album as a flat binary file, and
 * writes an album's ReplayGain into an already converted MP3 in place. The record holds the magic,
 * a measured byte, lufs and peak, the block count and the blocks, then the output count and each
 * output as a length and its bytes, all in the machine's own byte order. Loading checks every
 * count against the file's size before sizing anything, and requires the file to end right after
 * the record. Writing the gain first walks the ID3v2.3 tag for both placeholders and the first
 * audio frame, and prepares the LAME tag change in memory; only then is anything written, so a
 * file lacking a placeholder is left as it was.
 */
#include "conversion/album_gain.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "conversion/id3_header.h"
#include "conversion/lame_tag.h"
#include "conversion/mp3_tags.h"

namespace {

// Begins every record; getMember refuses any file that does not start with it.
constexpr char kMagic[8] = {'B', 'T', 'A', 'L', 'B', 'U', 'M', '1'};
// The longest output path getMember accepts; a longer length marks the file as not one of ours.
constexpr uint64_t kLongestPath = 4096;

// A zero size succeeds without calling fwrite, so empty blocks or an empty path write nothing.
bool put(FILE* file, const void* data, size_t size)
{
    return size == 0 || fwrite(data, size, 1, file) == 1;
}

bool get(FILE* file, void* data, size_t size)
{
    return size == 0 || fread(data, size, 1, file) == 1;
}

// Writes in exactly the order getMember reads. The && chain stops at the first failed write, and
// once `written` is false the loop writes nothing more.
bool putMember(FILE* file, const AlbumMember& member)
{
    const Loudness& loudness = member.loudness;
    const uint8_t measured = loudness.measured ? 1 : 0;
    const uint64_t blocks = loudness.blocks.size();
    const uint64_t outputs = member.outputs.size();
    bool written = put(file, kMagic, sizeof kMagic) && put(file, &measured, 1) &&
                   put(file, &loudness.lufs, sizeof loudness.lufs) && put(file, &loudness.peak, sizeof loudness.peak) &&
                   put(file, &blocks, sizeof blocks) && put(file, loudness.blocks.data(), blocks * sizeof(double)) &&
                   put(file, &outputs, sizeof outputs);
    for (const std::string& output : member.outputs) {
        const uint64_t size = output.size();
        written = written && put(file, &size, sizeof size) && put(file, output.data(), output.size());
    }
    return written;
}

// Leaves the file at its start, where getMember reads from; -1 when either seek or ftell fails.
long fileSize(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = ftell(file);
    return fseek(file, 0, SEEK_SET) == 0 ? size : -1;
}

bool getMember(FILE* file, AlbumMember* member)
{
    // Counts are checked against the file's size before anything is made of them.
    const long size = fileSize(file);
    char magic[sizeof kMagic];
    uint8_t measured = 0;
    uint64_t blocks = 0;
    Loudness& loudness = member->loudness;
    // Each block takes 8 bytes, so a 1,000-byte file can hold at most 125; a larger count is
    // refused before resize could allocate for it.
    if (size < 0 || !get(file, magic, sizeof magic) || memcmp(magic, kMagic, sizeof magic) != 0 ||
        !get(file, &measured, 1) || !get(file, &loudness.lufs, sizeof loudness.lufs) ||
        !get(file, &loudness.peak, sizeof loudness.peak) || !get(file, &blocks, sizeof blocks) ||
        blocks > static_cast<uint64_t>(size) / sizeof(double))
        return false;
    loudness.measured = measured == 1;
    loudness.blocks.resize(blocks);
    uint64_t outputs = 0;
    if (!get(file, loudness.blocks.data(), blocks * sizeof(double)) || !get(file, &outputs, sizeof outputs) ||
        outputs > static_cast<uint64_t>(size))
        return false;
    member->outputs.clear();
    for (uint64_t k = 0; k < outputs; ++k) {
        uint64_t length = 0;
        if (!get(file, &length, sizeof length) || length > kLongestPath)
            return false;
        std::string output(length, '\0');
        if (!get(file, output.data(), output.size()))
            return false;
        member->outputs.push_back(output);
    }
    // The record must end here; any trailing byte makes the file not such a record.
    return fgetc(file) == EOF;
}

// Where a value lies in the MP3, found before anything is written.
struct AlbumPlaces {
    // Zero can mean none because every value lies past the tag's 10-byte header.
    long gainAt = 0;  // the REPLAYGAIN_ALBUM_GAIN placeholder; 0: none
    long peakAt = 0;
    long audioAt = 0;  // the first audio frame (the LAME tag's)
};

// The offset of the value of a TXXX frame (whose content, of `size` bytes, begins at
// `at`) when it is the placeholder of the frame `name`; else 0.
long placeholderIn(FILE* file, long at, uint32_t size, const char* name, const char* placeholder)
{
    // The content a placeholder frame begins with: encoding byte 0, the name, its terminating NUL,
    // then the placeholder text. Only this prefix is compared, so a longer frame still matches.
    std::string expected(1, '\0');  // Latin-1
    expected += name;
    expected += '\0';
    expected += placeholder;
    if (size < expected.size())
        return 0;
    std::string content(expected.size(), '\0');
    if (fseek(file, at, SEEK_SET) != 0 || !get(file, content.data(), content.size()) || content != expected)
        return 0;
    // Skips the encoding byte, the name and its NUL to land on the placeholder text; for a 4-byte
    // name at 100 that is 106.
    return at + 1 + static_cast<long>(strlen(name)) + 1;
}

// Walks the frame headers of the ID3v2.3 tag in front of the MP3 (ours: no
// unsynchronisation, no extended header), reading only the small TXXX frames.
bool findPlaces(FILE* file, AlbumPlaces* places)
{
    uint8_t header[10];
    // Only version 3 is walked, and the top two flag bits (unsynchronisation, extended header)
    // must be clear.
    if (fseek(file, 0, SEEK_SET) != 0 || !get(file, header, sizeof header) || memcmp(header, "ID3", 3) != 0 ||
        header[3] != 3 || (header[5] & 0xC0) != 0)
        return false;
    // No frame may run past this point, since the audio begins there.
    places->audioAt = static_cast<long>(Id3v2TagBytes(header, sizeof header));
    for (long at = 10; at + 10 <= places->audioAt;) {
        uint8_t frame[10];
        if (fseek(file, at, SEEK_SET) != 0 || !get(file, frame, sizeof frame) || frame[0] == 0)
            break;  // the padding
        // In ID3v2.3 the frame size is a plain big-endian 32-bit count, not synchsafe.
        const uint32_t size =
            (uint32_t(frame[4]) << 24) | (uint32_t(frame[5]) << 16) | (uint32_t(frame[6]) << 8) | uint32_t(frame[7]);
        // A zero size or a frame overrunning the tag ends the walk instead of reading audio as
        // frames.
        if (size == 0 || at + 10 + long(size) > places->audioAt)
            break;
        const bool plain = (frame[9] & 0xC0) == 0;  // neither compressed nor encrypted
        // Only small, plain TXXX frames are read; for each name the first frame that matches wins.
        if (memcmp(frame, "TXXX", 4) == 0 && plain && size < 256) {
            if (!places->gainAt)
                places->gainAt = placeholderIn(file, at + 10, size, kAlbumGainFrame, kGainPlaceholder);
            if (!places->peakAt)
                places->peakAt = placeholderIn(file, at + 10, size, kAlbumPeakFrame, kPeakPlaceholder);
        }
        at += 10 + long(size);
    }
    // Both placeholders must be found; the audio offset alone is not enough.
    return places->gainAt && places->peakAt;
}

bool putAt(FILE* file, long at, const void* data, size_t size)
{
    return fseek(file, at, SEEK_SET) == 0 && put(file, data, size);
}

std::string writeInto(FILE* file, const std::string& mp3Path, const Loudness& album)
{
    AlbumPlaces places;
    if (!findPlaces(file, &places))
        return mp3Path + " has no places for the album's ReplayGain (it was not converted with them, or changed since)";
    // The LAME tag is changed in memory first; a file without one keeps the tag frames alone.
    uint8_t frame[2048];
    size_t read = 0;
    if (fseek(file, places.audioAt, SEEK_SET) == 0)
        read = fread(frame, 1, sizeof frame, file);
    // Given only the bytes actually read, which may be fewer than 2,048 or none; a result of 0
    // leaves the audio frame unwritten.
    const size_t lameBytes = SetLameTagAlbumGain(frame, read, album.gainDb());

    const std::string gain = ReplayGainText(album.gainDb());
    const std::string peak = ReplayPeakText(album.peak);
    // Each write goes to an offset found before, and fflush makes write failures show here rather
    // than at close.
    if (!putAt(file, places.gainAt, gain.data(), gain.size()) ||
        !putAt(file, places.peakAt, peak.data(), peak.size()) ||
        (lameBytes > 0 && !putAt(file, places.audioAt, frame, lameBytes)) || fflush(file) != 0)
        return "Cannot write the album's ReplayGain into " + mp3Path + ": " + strerror(errno);
    return "";
}

}  // namespace

std::string SaveAlbumMember(const std::string& path, const AlbumMember& member)
{
    // "wb" truncates, so an older record at the path is replaced.
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return strerror(errno);
    const bool written = putMember(file, member);
    // errno is saved before fclose can change it: a failed write reports the write's error, a
    // failed close alone the close's.
    const int error = errno;
    if (fclose(file) != 0 || !written)
        return strerror(written ? errno : error);
    return "";
}

bool LoadAlbumMember(const std::string& path, AlbumMember* member)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const bool loaded = getMember(file, member);
    fclose(file);  // read only: nothing is lost when closing fails
    return loaded;
}

std::string WriteAlbumGain(const std::string& mp3Path, const Loudness& album)
{
    // "r+b" opens for update without truncating, so only the bytes written over the placeholders
    // and the LAME tag change.
    FILE* file = fopen(mp3Path.c_str(), "r+b");
    if (!file)
        return "Cannot open " + mp3Path + " to write the album's ReplayGain: " + strerror(errno);
    std::string failure = writeInto(file, mp3Path, album);
    // A close failure is reported only when no earlier reason was found, so the first reason is
    // kept.
    if (fclose(file) != 0 && failure.empty())
        failure = "Cannot write the album's ReplayGain into " + mp3Path + ": " + strerror(errno);
    return failure;
}
