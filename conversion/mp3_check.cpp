/*
 * Checks a finished MP3 by walking its frames header by header through a Reader whose 1 MiB buffer
 * is refilled so that a whole frame stays in view. CheckMp3 skips an ID3v2 tag, reads the first
 * frame as the Info tag, then counts the audio frames after it and their slot bytes, holding each
 * frame's mainDataBegin to the slot bytes counted so far. After the walk, the tag's counts and the
 * length they give are compared with what was walked and with the caller's expectation. The first
 * mismatch is returned as a sentence.
 */
#include "conversion/mp3_check.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "conversion/id3_header.h"
#include "conversion/lame_tag.h"
#include "conversion/mp3_frames.h"

namespace {

constexpr size_t kReadBytes = 1 << 20;
// The largest frame ReadMp3Frame accepts is 1,441 bytes (144 × 320,000 / 32,000 + 1 padding byte),
// so asking for this many keeps any whole frame in view unless the file ends first.
constexpr size_t kLargestFrame = 2881;  // MPEG-1 Layer III at 320 kbit/s and 32 kHz, padded, and then some

// Reads a file forward, keeping at least one whole frame in view.
struct Reader {
    FILE* file = nullptr;
    std::vector<uint8_t> buffer;
    size_t at = 0;          // the view's start in buffer
    size_t end = 0;         // the view's end in buffer
    uint64_t position = 0;  // file offset of buffer[at]
    bool failed = false;

    // At least `want` bytes in view unless the file ends first; the bytes in view.
    size_t fill(size_t want)
    {
        // Enough is already in view: nothing is read, so the view only moves on through skip.
        if (end - at >= want)
            return end - at;
        // The unread tail moves to the buffer's front so fread can append after it; with a 1 MiB
        // buffer and requests of at most 2,881 bytes there is always room.
        memmove(buffer.data(), buffer.data() + at, end - at);
        end -= at;
        at = 0;
        const size_t got = fread(buffer.data() + end, 1, buffer.size() - end, file);
        // Sticky: a later successful read does not clear it, and reaching the end of the file is
        // not a failure.
        failed = failed || ferror(file);
        end += got;
        return end - at;
    }
    void skip(size_t bytes)
    {
        at += bytes;
        position += bytes;
    }
};

std::string frameProblem(uint64_t frame, const std::string& what)
{
    return "its frame " + std::to_string(frame) + " " + what;
}

}  // namespace

std::string CheckMp3(const std::string& path, const Mp3Expectation& expect)
{
    Reader reader;
    reader.file = fopen(path.c_str(), "rb");
    if (!reader.file)
        return std::string("it cannot be read back: ") + strerror(errno);
    reader.buffer.resize(kReadBytes);
    std::string problem;
    // The tag's size is skipped in pieces no larger than what is in view, since a tag can be
    // larger than the buffer; a file that ends inside it ends the loop with bytes still to skip.
    uint64_t skip = Id3v2TagBytes(reader.buffer.data(), reader.fill(10));
    while (skip > 0 && reader.fill(1) > 0) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(skip, reader.end - reader.at));
        reader.skip(step);
        skip -= step;
    }
    // The file offset just past the ID3v2 tag, where the Info frame starts; the byte count is
    // measured from here, the Info frame included.
    const uint64_t audioStart = reader.position;
    LameTag tag;
    uint64_t frames = 0;     // audio frames after the tag frame
    uint64_t reservoir = 0;  // slot bytes of the audio frames so far
    while (problem.empty()) {
        const size_t inView = reader.fill(kLargestFrame);
        if (inView == 0)
            break;
        const Mp3Frame frame = ReadMp3Frame(reader.buffer.data() + reader.at, inView);
        if (frame.bytes == 0) {
            // A valid header whose frame does not fit in what is left of the file means the file
            // ends inside that frame; anything else is bytes that are not a frame.
            const bool header = inView >= 4 && Mp3FrameBytes(reader.buffer.data() + reader.at) != 0;
            problem = header ? "its last frame is cut short"
                             : "it holds something that is no MP3 frame after frame " + std::to_string(frames);
            break;
        }
        // The tag frame's bitrate may be higher than the audio's: a frame of 32 or 48
        // kbit/s cannot hold the tag.
        const bool tagFrame = !tag.found;
        // Rate and MPEG-1 are required of the Info frame as well; only its bitrate is exempt.
        if ((frame.kbps != expect.kbps && !tagFrame) || frame.sampleRate != expect.sampleRate || !frame.mpeg1) {
            problem =
                frameProblem(frames, "is at " + std::to_string(frame.kbps) + " kbit/s and " +
                                         std::to_string(frame.sampleRate) + " Hz, not " + std::to_string(expect.kbps) +
                                         " kbit/s and " + std::to_string(expect.sampleRate) + " Hz");
        } else if (!tag.found) {
            // Only the first frame reaches this branch: if it is not a valid Info tag, the problem
            // ends the walk.
            tag = ReadLameTag(reader.buffer.data() + reader.at, inView);
            if (!tag.found || !tag.info || !tag.tagCrcMatches)
                problem = "it does not begin with a whole Info tag";
        } else {
            // Only audio frames' slots are counted, so the first audio frame must have
            // mainDataBegin 0, and the second may reach back at most as far as the first's slot
            // bytes.
            if (frame.mainDataBegin > reservoir)
                problem = frameProblem(frames, "takes main data from before the first frame");
            // Added after the check, because a frame borrows only from the frames before it.
            reservoir += frame.slotBytes();
            ++frames;
        }
        reader.skip(frame.bytes);
    }
    // A read error outranks any problem found, since the walk may have stopped on bytes fread
    // never delivered.
    const bool readFailed = reader.failed;
    fclose(reader.file);
    if (readFailed)
        return std::string("it cannot be read back: ") + strerror(EIO);
    if (!problem.empty())
        return problem;
    if (!tag.found)
        return "it holds no MP3 frames";
    // musicLength must equal the byte count as well.
    if (tag.frames != frames || tag.bytes != reader.position - audioStart || tag.musicLength != tag.bytes)
        return "its Info tag counts " + std::to_string(tag.frames) + " frames of " + std::to_string(tag.bytes) +
               " bytes, but it holds " + std::to_string(frames) + " frames of " +
               std::to_string(reader.position - audioStart) + " bytes";
    // E.g. 100 audio frames with a delay of 576 and padding of 1,000: 115,200 − 1,576 = 113,624
    // samples.
    const int64_t length = static_cast<int64_t>(frames) * 1152 - tag.delay - tag.padding;
    if (expect.checkLength) {
        // A signed difference, held to the tolerance either way: 113,624 against 113,600 with a
        // tolerance of 16 is 24 off and fails.
        const int64_t off = length - static_cast<int64_t>(expect.samples);
        if (off > static_cast<int64_t>(expect.tolerance) || -off > static_cast<int64_t>(expect.tolerance))
            return "it is " + std::to_string(length) + " samples long, but its source is " +
                   std::to_string(expect.samples);
    }
    return "";
}
