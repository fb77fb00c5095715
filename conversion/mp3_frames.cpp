#include "conversion/mp3_frames.h"

size_t Mp3FrameBytes(const uint8_t* header)
{
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0)
        return 0;
    const unsigned version = (header[1] >> 3) & 3;  // 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
    const unsigned layer = (header[1] >> 1) & 3;    // 1 = Layer III
    const unsigned bitrateIndex = header[2] >> 4;
    const unsigned rateIndex = (header[2] >> 2) & 3;
    const unsigned padding = (header[2] >> 1) & 1;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static const unsigned kMpeg1Kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const unsigned kMpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const unsigned kMpeg1Rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    unsigned rate = kMpeg1Rates[rateIndex];
    if (version == 2)
        rate /= 2;
    if (version == 0)
        rate /= 4;
    const unsigned kbps = mpeg1 ? kMpeg1Kbps[bitrateIndex] : kMpeg2Kbps[bitrateIndex];
    // 1,152 samples a frame in MPEG-1, 576 in MPEG-2 and 2.5.
    return (mpeg1 ? 144u : 72u) * kbps * 1000u / rate + padding;
}
