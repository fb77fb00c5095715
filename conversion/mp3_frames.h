// MPEG audio frame headers: enough to cut a stream of MPEG-1/2 Layer III frames into
// frames.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The length in bytes of the frame whose 4-byte header starts at `header`, or 0 when
// those bytes are not a Layer III frame header (no sync, a reserved version, rate or
// bitrate, or free format).
size_t Mp3FrameBytes(const uint8_t* header);
