#include "conversion/aac_timing.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The frame faad drops at the start of every stream, in samples of its output; with
// SBR the frame is twice as long, and faad's output runs 962 samples ahead of a
// decoder that keeps the SBR delay (measured against libavcodec on an HE-AAC track:
// correlation 0.99999 at that shift).
constexpr int64_t kDroppedFrame = 1024;
constexpr int64_t kSbrLead = 2 * kDroppedFrame - 962;

// Boxes are walked at most this deep and this many per level: a damaged file ends the
// walk, never makes it endless.
constexpr int kMostBoxes = 100000;

struct Box {
    char type[5] = {};
    uint64_t start = 0;  // of its header
    uint64_t body = 0;   // of its contents
    uint64_t end = 0;
};

uint64_t readBig(const uint8_t* p, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// The box at `at`, which must end by `limit`; false when there is none.
bool readBox(FILE* file, uint64_t at, uint64_t limit, Box& box)
{
    uint8_t head[16];
    if (at + 8 > limit || fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 || fread(head, 1, 8, file) != 8)
        return false;
    uint64_t size = readBig(head, 4);
    box.body = at + 8;
    if (size == 1) {
        if (fread(head + 8, 1, 8, file) != 8)
            return false;
        size = readBig(head + 8, 8);
        box.body = at + 16;
    } else if (size == 0) {
        size = limit - at;  // to the end of what encloses it
    }
    memcpy(box.type, head + 4, 4);
    box.start = at;
    box.end = at + size;
    return size >= box.body - at && box.end <= limit;
}

// The first box of `type` among the boxes in [from, to).
bool findBox(FILE* file, uint64_t from, uint64_t to, const char* type, Box& found)
{
    Box box;
    for (int n = 0; n < kMostBoxes && readBox(file, from, to, box); ++n) {
        if (memcmp(box.type, type, 4) == 0) {
            found = box;
            return true;
        }
        from = box.end;
    }
    return false;
}

bool readBody(FILE* file, const Box& box, std::vector<uint8_t>& body, uint64_t most)
{
    const uint64_t size = box.end - box.body;
    if (size > most || fseeko(file, static_cast<off_t>(box.body), SEEK_SET) != 0)
        return false;
    body.resize(static_cast<size_t>(size));
    return body.empty() || fread(body.data(), 1, body.size(), file) == body.size();
}

// A movie or media header's timescale and duration (version 0 or 1).
bool readTimescale(FILE* file, const Box& box, uint32_t* timescale, uint64_t* duration)
{
    std::vector<uint8_t> b;
    if (!readBody(file, box, b, 4096) || b.size() < 24)
        return false;
    if (b[0] == 1) {
        if (b.size() < 32)
            return false;
        *timescale = static_cast<uint32_t>(readBig(&b[20], 4));
        *duration = readBig(&b[24], 8);
    } else {
        *timescale = static_cast<uint32_t>(readBig(&b[12], 4));
        *duration = readBig(&b[16], 4);
    }
    return *timescale > 0;
}

int trackIdOf(FILE* file, const Box& trak)
{
    Box tkhd;
    std::vector<uint8_t> b;
    if (!findBox(file, trak.body, trak.end, "tkhd", tkhd) || !readBody(file, tkhd, b, 4096) || b.size() < 24)
        return -1;
    return static_cast<int>(readBig(&b[b[0] == 1 ? 20 : 12], 4));
}

struct Edit {
    uint64_t duration = 0;   // movie timescale
    int64_t mediaTime = -1;  // media timescale; -1 an empty edit
};

bool readEdits(FILE* file, const Box& trak, std::vector<Edit>& edits)
{
    Box edts, elst;
    std::vector<uint8_t> b;
    if (!findBox(file, trak.body, trak.end, "edts", edts) || !findBox(file, edts.body, edts.end, "elst", elst) ||
        !readBody(file, elst, b, 1 << 20) || b.size() < 8)
        return false;
    const bool wide = b[0] == 1;
    const size_t entry = wide ? 20 : 12;
    const uint64_t count = readBig(&b[4], 4);
    if (count > (b.size() - 8) / entry)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &b[8 + i * entry];
        Edit edit;
        edit.duration = readBig(e, wide ? 8 : 4);
        const uint64_t time = readBig(e + (wide ? 8 : 4), wide ? 8 : 4);
        edit.mediaTime = wide ? static_cast<int64_t>(time) : static_cast<int32_t>(static_cast<uint32_t>(time));
        edits.push_back(edit);
    }
    return true;
}

// The first run of edits that present media, contiguous in media time, in media units.
bool presentedRange(const std::vector<Edit>& edits, uint32_t movieScale, uint32_t mediaScale, int64_t* start,
                    int64_t* length)
{
    size_t i = 0;
    while (i < edits.size() && edits[i].mediaTime < 0)
        ++i;
    if (i == edits.size() || movieScale == 0)
        return false;
    *start = edits[i].mediaTime;
    int64_t total = 0;
    for (int64_t next = *start; i < edits.size() && edits[i].mediaTime == next; ++i) {
        const int64_t media =
            static_cast<int64_t>((static_cast<__int128>(edits[i].duration) * mediaScale + movieScale / 2) / movieScale);
        total += media;
        next += media;
    }
    *length = total;
    return true;
}

}  // namespace

bool ReadMp4Timing(const std::string& path, int trackId, AacTiming& timing)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool found = false;
    Box moov, mvhd, trak;
    uint32_t movieScale = 0;
    uint64_t movieDuration = 0;
    if (fseeko(file, 0, SEEK_END) == 0) {
        const uint64_t end = static_cast<uint64_t>(ftello(file));
        if (findBox(file, 0, end, "moov", moov) && findBox(file, moov.body, moov.end, "mvhd", mvhd) &&
            readTimescale(file, mvhd, &movieScale, &movieDuration)) {
            uint64_t from = moov.body;
            for (int n = 0; !found && n < kMostBoxes && findBox(file, from, moov.end, "trak", trak); ++n) {
                from = trak.end;
                found = trackIdOf(file, trak) == trackId;
            }
        }
    }
    Box mdia, mdhd;
    uint32_t mediaScale = 0;
    uint64_t mediaDuration = 0;
    found = found && findBox(file, trak.body, trak.end, "mdia", mdia) &&
            findBox(file, mdia.body, mdia.end, "mdhd", mdhd) && readTimescale(file, mdhd, &mediaScale, &mediaDuration);
    if (found) {
        timing.timescale = mediaScale;
        // A fragmented file's header says 0 (or all ones for "unknown").
        timing.mediaLength = mediaDuration < (1ull << 62) ? static_cast<int64_t>(mediaDuration) : 0;
        std::vector<Edit> edits;
        int64_t start = 0, length = 0;
        if (readEdits(file, trak, edits) && presentedRange(edits, movieScale, mediaScale, &start, &length)) {
            // An edit's duration is in the movie's units, often milliseconds, which
            // muxers round: within one of them of the media's end, the media's end it is.
            const int64_t rest = timing.mediaLength - start;
            const int64_t unit = (mediaScale + movieScale - 1) / movieScale;
            if (timing.mediaLength > 0 && length != rest && length > rest - unit - 1 && length < rest + unit + 1)
                length = rest;
            timing.start = start;
            timing.length = length;
            timing.statedBy = "an edit list";
        }
    }
    fclose(file);
    return found;
}

bool ParseITunSmpb(const std::string& text, int64_t* priming, int64_t* padding, int64_t* length)
{
    uint64_t fields[4];
    const char* at = text.c_str();
    for (uint64_t& field : fields) {
        while (*at == ' ')
            ++at;
        char* end = nullptr;
        field = strtoull(at, &end, 16);
        if (end == at || (*end != ' ' && *end != '\0'))
            return false;
        at = end;
    }
    if (fields[1] > (1u << 20) || fields[2] > (1u << 20) || fields[3] == 0 || fields[3] > (1ull << 48))
        return false;
    *priming = static_cast<int64_t>(fields[1]);
    *padding = static_cast<int64_t>(fields[2]);
    *length = static_cast<int64_t>(fields[3]);
    return true;
}

int64_t FaadLead(const AacTiming& timing, uint32_t wavRate)
{
    const bool sbr =
        timing.sbr || (timing.containerRate > 0 && wavRate == 2u * static_cast<uint32_t>(timing.containerRate));
    return sbr ? kSbrLead : kDroppedFrame;
}

SourceTrim TrimFor(const AacTiming& timing, uint32_t wavRate)
{
    SourceTrim trim;
    if (timing.raw || timing.timescale == 0 || wavRate == 0)
        return trim;
    const auto toWav = [&](int64_t units) {
        return static_cast<int64_t>((static_cast<__int128>(units) * wavRate + timing.timescale / 2) / timing.timescale);
    };
    trim.offset = toWav(timing.start) - FaadLead(timing, wavRate);
    int64_t length = timing.length;
    if (timing.mediaLength > 0) {
        const int64_t rest = timing.mediaLength - timing.start;
        if (length < 0 || length > rest)
            length = rest;  // an edit rounded up to the movie's units, or "to the end"
    }
    if (length >= 0)
        trim.frames = static_cast<uint64_t>(toWav(length));
    return trim;
}

double StatedSeconds(const AacTiming& timing, double whole)
{
    if (timing.raw || timing.timescale == 0)
        return whole;
    if (timing.length >= 0)
        return static_cast<double>(timing.length) / timing.timescale;
    if (timing.mediaLength > timing.start)
        return static_cast<double>(timing.mediaLength - timing.start) / timing.timescale;
    return whole;
}

SourceTrim PartOfTrim(const SourceTrim& trim, uint32_t wavRate, double start, double end)
{
    SourceTrim part = trim;
    const uint64_t from = start > 0 ? static_cast<uint64_t>(llround(start * wavRate)) : 0;
    part.offset = trim.offset + static_cast<int64_t>(from);
    if (end >= 0) {
        const uint64_t to = static_cast<uint64_t>(llround(end * wavRate));
        const uint64_t length = to > from ? to - from : 0;
        part.frames =
            trim.frames == kAllFrames ? length : std::min(length, trim.frames > from ? trim.frames - from : 0);
    } else if (trim.frames != kAllFrames) {
        part.frames = trim.frames > from ? trim.frames - from : 0;
    }
    return part;
}
