// The ID3v2 tag that may stand in front of an MP3 or a raw AAC stream: its length, from
// its 10-byte header.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// The bytes of the ID3v2 tag at `head` (`got` bytes read from the file's start): its
// header, its frames and padding as the header's 28-bit size says, and a footer when
// the header announces one. 0 when the bytes are no ID3v2 header.
inline uint64_t Id3v2TagBytes(const uint8_t* head, size_t got)
{
    if (got < 10 || memcmp(head, "ID3", 3) != 0)
        return 0;
    const uint64_t size = (static_cast<uint64_t>(head[6] & 0x7F) << 21) |
                          (static_cast<uint64_t>(head[7] & 0x7F) << 14) | (static_cast<uint64_t>(head[8] & 0x7F) << 7) |
                          (head[9] & 0x7F);
    return 10 + size + ((head[5] & 0x10) ? 10 : 0);
}
