// Cutting UTF-8 text to a byte limit without splitting a character (internal to
// tonekit.so and the window layer beneath it). Header-only, a plain function without
// state: platform_lib is compiled into tonekit.so and into the programs alike, and
// each copy is then the same code.
#pragma once

#include <cstddef>

namespace textkit {

// The length at which `text` (`length` bytes) is cut to fit `limit` bytes: `length`
// when it fits, else `limit` moved back over UTF-8 continuation bytes (10xxxxxx), so
// that the cut falls on a character boundary. Invalid sequences are not repaired.
inline size_t utf8CutLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

}  // namespace textkit
