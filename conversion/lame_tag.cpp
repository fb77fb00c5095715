#include "conversion/lame_tag.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "conversion/mp3_frames.h"

namespace {

// The Xing header's flags: which fields follow it.
constexpr uint32_t kFramesField = 1;
constexpr uint32_t kBytesField = 2;
constexpr uint32_t kTocField = 4;
constexpr uint32_t kQualityField = 8;
constexpr uint32_t kAllFields = kFramesField | kBytesField | kTocField | kQualityField;

constexpr size_t kTocEntries = 100;
constexpr size_t kExtensionBytes = 36;  // LAME's extension, its CRC included

uint32_t be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Where the Xing header starts in the frame: after the header and the side
// information, whether or not the frame carries a CRC (the tag then overlaps it).
size_t xingOffset(const Mp3Frame& frame)
{
    const bool mono = frame.channelMode == 3;
    return 4 + (frame.mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
}

// The seek table as LAME computes it: the running sums of the frames' bitrates,
// sampled into at most 400 points (halved whenever they fill up), each of the 100
// entries the share of the sum reached at that percentage of the frames, in 256ths.
// The arithmetic is LAME's, single precision included, so the table is the same byte
// for byte.
void seekTable(uint32_t frames, uint32_t kbps, uint8_t* toc)
{
    constexpr int kPoints = 400;
    int bag[kPoints];
    int sum = 0, seen = 0, want = 1, pos = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        sum += static_cast<int>(kbps);
        if (++seen < want)
            continue;
        if (pos < kPoints) {
            bag[pos++] = sum;
            seen = 0;
        }
        if (pos == kPoints) {
            for (int i = 1; i < kPoints; i += 2)
                bag[i / 2] = bag[i];
            want *= 2;
            pos /= 2;
        }
    }
    memset(toc, 0, kTocEntries);
    if (pos <= 0)
        return;
    for (int i = 1; i < static_cast<int>(kTocEntries); ++i) {
        const float share = static_cast<float>(i) / static_cast<float>(kTocEntries);
        int index = static_cast<int>(floor(share * static_cast<float>(pos)));
        if (index > pos - 1)
            index = pos - 1;
        const float reached = static_cast<float>(bag[index]);
        const float whole = static_cast<float>(sum);
        int point = static_cast<int>(256. * reached / whole);
        toc[i] = static_cast<uint8_t>(point > 255 ? 255 : point);
    }
}

// A ReplayGain field's name codes: "radio" (track) and "audiophile" (album) gain.
constexpr uint16_t kRadioGain = 0x2000;
constexpr uint16_t kAudiophileGain = 0x4000;

// The field: the name code, the originator "determined automatically", a sign bit and
// the gain's tenths of a dB (at most 51.1 dB either way).
uint16_t gainField(uint16_t name, double gainDb)
{
    const long tenths = std::lround(std::min(51.0, std::max(-51.0, gainDb)) * 10);
    return static_cast<uint16_t>(name | 0x0C00 | (tenths < 0 ? 0x200 : 0) | static_cast<uint16_t>(std::labs(tenths)));
}

// LAME's extension in a tag frame of all fields (Info or Xing with every count and the
// seek table), at `data`.
uint8_t* extensionOf(uint8_t* data, const Mp3Frame& frame)
{
    return data + xingOffset(frame) + 8 + 4 + 4 + kTocEntries + 4;
}

// The tag's own CRC, over the frame's bytes before it, written at the extension's end.
void sealTag(uint8_t* data, uint8_t* extension)
{
    put16(extension + 34, Crc16(data, static_cast<size_t>(extension + 34 - data)));
}

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc)
{
    static const auto table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            uint16_t value = static_cast<uint16_t>(byte);
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? static_cast<uint16_t>((value >> 1) ^ 0xA001) : static_cast<uint16_t>(value >> 1);
            t[byte] = value;
        }
        return t;
    }();
    for (size_t i = 0; i < size; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

LameTag ReadLameTag(const uint8_t* data, size_t available)
{
    LameTag tag;
    const Mp3Frame frame = ReadMp3Frame(data, available);
    if (frame.bytes == 0)
        return tag;
    size_t at = xingOffset(frame);
    if (at + 8 > frame.bytes)
        return tag;
    const bool info = memcmp(data + at, "Info", 4) == 0;
    if (!info && memcmp(data + at, "Xing", 4) != 0)
        return tag;
    tag.info = info;
    tag.frameBytes = frame.bytes;
    tag.flags = be32(data + at + 4);
    at += 8;
    const auto take32 = [&](uint32_t field, uint32_t* value) {
        if (!(tag.flags & field))
            return true;
        if (at + 4 > frame.bytes)
            return false;
        *value = be32(data + at);
        at += 4;
        return true;
    };
    if (!take32(kFramesField, &tag.frames) || !take32(kBytesField, &tag.bytes))
        return tag;
    if (tag.flags & kTocField) {
        if (at + kTocEntries > frame.bytes)
            return tag;
        memcpy(tag.toc, data + at, kTocEntries);
        at += kTocEntries;
    }
    if (!take32(kQualityField, &tag.quality) || at + kExtensionBytes > frame.bytes)
        return tag;
    const uint8_t* e = data + at;
    tag.encoder.assign(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 9));
    tag.revisionAndMethod = e[9];
    tag.lowpass = e[10];
    tag.peak = be32(e + 11);
    tag.radioGain = be16(e + 15);
    tag.audiophileGain = be16(e + 17);
    tag.encodingFlags = e[19];
    tag.bitrate = e[20];
    tag.delay = static_cast<uint16_t>((e[21] << 4) | (e[22] >> 4));
    tag.padding = static_cast<uint16_t>(((e[22] & 0x0F) << 8) | e[23]);
    tag.misc = e[24];
    tag.preset = be16(e + 26);
    tag.musicLength = be32(e + 28);
    tag.musicCrc = be16(e + 32);
    tag.tagCrc = be16(e + 34);
    tag.tagCrcMatches = Crc16(data, at + 34) == tag.tagCrc;
    tag.found = true;
    return tag;
}

bool CompleteLameTag(std::vector<uint8_t>& tag, const LameTagTotals& totals)
{
    const LameTag read = ReadLameTag(tag.data(), tag.size());
    if (!read.found || read.flags != kAllFields || totals.padding > 0xFFF)
        return false;
    const Mp3Frame frame = ReadMp3Frame(tag.data(), tag.size());
    uint8_t* xing = tag.data() + xingOffset(frame);
    put32(xing + 8, totals.frames);
    put32(xing + 12, static_cast<uint32_t>(totals.streamBytes));
    seekTable(totals.frames, totals.kbps, xing + 16);
    uint8_t* extension = extensionOf(tag.data(), frame);
    extension[22] = static_cast<uint8_t>((extension[22] & 0xF0) | (totals.padding >> 8));
    extension[23] = static_cast<uint8_t>(totals.padding);
    if (totals.replayGain) {
        put16(extension + 15, gainField(kRadioGain, totals.gainDb));
        put32(extension + 11, static_cast<uint32_t>(std::lround(std::min(totals.peak, 255.0) * 8388608.0)));
    }
    put32(extension + 28, static_cast<uint32_t>(totals.streamBytes));
    put16(extension + 32, totals.musicCrc);
    sealTag(tag.data(), extension);
    return true;
}

size_t SetLameTagAlbumGain(uint8_t* data, size_t available, double gainDb)
{
    const LameTag read = ReadLameTag(data, available);
    if (!read.found || read.flags != kAllFields || !read.tagCrcMatches)
        return 0;
    uint8_t* extension = extensionOf(data, ReadMp3Frame(data, available));
    put16(extension + 17, gainField(kAudiophileGain, gainDb));
    sealTag(data, extension);
    return read.frameBytes;
}
