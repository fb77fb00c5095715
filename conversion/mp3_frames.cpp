/*
 * Parses Layer III frame headers into a private Header and derives each frame's size from its
 * bitrate, rate and padding. Mp3FrameBytes gives only that size; ReadMp3Frame also requires that
 * the frame fits in the bytes available and that it can hold its side information, and reads
 * main_data_begin from it. Both reject any header readHeader does not mark valid.
 */
#include "conversion/mp3_frames.h"

namespace {

struct Header {
    bool valid = false;
    bool mpeg1 = false;
    bool crc = false;
    uint32_t kbps = 0;
    uint32_t rate = 0;
    uint32_t padding = 0;
    uint8_t mode = 0;
};

Header readHeader(const uint8_t* h)
{
    Header header;
    // The 11 sync bits must all be set.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return header;
    const unsigned version = (h[1] >> 3) & 3;  // 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
    const unsigned layer = (h[1] >> 1) & 3;    // 1 = Layer III
    const unsigned bitrateIndex = h[2] >> 4;
    const unsigned rateIndex = (h[2] >> 2) & 3;
    // Rejected: version 1 (reserved), any layer but III, free format (index 0), index 15 and the
    // reserved rate index 3.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return header;
    static const uint32_t kMpeg1Kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const uint32_t kMpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const uint32_t kMpeg1Rates[3] = {44100, 48000, 32000};
    header.mpeg1 = version == 3;
    // MPEG-2 halves the MPEG-1 rate and 2.5 quarters it: rate index 0 with version 0 gives 44,100
    // >> 2 = 11,025 Hz.
    header.rate = kMpeg1Rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    header.kbps = header.mpeg1 ? kMpeg1Kbps[bitrateIndex] : kMpeg2Kbps[bitrateIndex];
    header.padding = (h[2] >> 1) & 1;
    header.crc = (h[1] & 1) == 0;  // the protection bit is 0 when a CRC follows
    header.mode = static_cast<uint8_t>(h[3] >> 6);
    header.valid = true;
    return header;
}

size_t frameBytes(const Header& header)
{
    // 1,152 samples a frame in MPEG-1, 576 in MPEG-2 and 2.5: 144 or 72 bytes per kbit/s.
    return (header.mpeg1 ? 144u : 72u) * header.kbps * 1000u / header.rate + header.padding;
}

}  // namespace

size_t Mp3FrameBytes(const uint8_t* header)
{
    const Header h = readHeader(header);
    return h.valid ? frameBytes(h) : 0;
}

Mp3Frame ReadMp3Frame(const uint8_t* data, size_t available)
{
    Mp3Frame frame;
    if (available < 4)
        return frame;
    const Header h = readHeader(data);
    if (!h.valid)
        return frame;
    const bool mono = h.mode == 3;
    const size_t sideInfo = h.mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const size_t slotOffset = 4 + (h.crc ? 2 : 0) + sideInfo;
    const size_t bytes = frameBytes(h);
    // A frame too small to hold its header, CRC and side information, or one running past the
    // bytes given, is refused.
    if (bytes < slotOffset || bytes > available)
        return frame;
    const uint8_t* side = data + 4 + (h.crc ? 2 : 0);
    // main_data_begin: 9 bits in MPEG-1, 8 in MPEG-2 and 2.5.
    frame.mainDataBegin = h.mpeg1 ? (static_cast<uint32_t>(side[0]) << 1) | (side[1] >> 7) : side[0];
    frame.bytes = bytes;
    frame.slotOffset = slotOffset;
    frame.kbps = h.kbps;
    frame.sampleRate = h.rate;
    frame.samples = h.mpeg1 ? 1152 : 576;
    frame.channelMode = h.mode;
    frame.mpeg1 = h.mpeg1;
    return frame;
}
