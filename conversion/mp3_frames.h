// MPEG audio Layer III frames: their headers and the part of their side information
// that says where each frame's main data lies.
//
// A Layer III frame is a 4-byte header, a CRC of 2 bytes when the header says so, the
// side information (32 bytes for MPEG-1 stereo, 17 for MPEG-1 mono, 17 and 9 for
// MPEG-2 and 2.5) and then its slot: the bytes that carry main data. With the bit
// reservoir a frame's main data starts `mainDataBegin` bytes before its own slot,
// counted backwards through the slots of the frames before it (headers and side
// information are not counted), so frames cannot be cut apart and joined freely.
#pragma once

#include <stddef.h>
#include <stdint.h>

// What a frame header (and the start of its side information) says.
struct Mp3Frame {
    size_t bytes = 0;            // the whole frame, header included; 0 when not a frame
    size_t slotOffset = 0;       // bytes from the frame's start to its slot
    uint32_t mainDataBegin = 0;  // bytes of main data taken from the slots before it
    uint32_t kbps = 0;           // the header's bitrate
    uint32_t sampleRate = 0;     // Hz
    uint32_t samples = 0;        // PCM frames it holds: 1,152 (MPEG-1) or 576
    uint8_t channelMode = 0;     // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool mpeg1 = false;

    size_t slotBytes() const { return bytes - slotOffset; }
};

// The length in bytes of the frame whose 4-byte header starts at `header`, or 0 when
// those bytes are not a Layer III frame header (no sync, a reserved version, rate or
// bitrate, or free format).
size_t Mp3FrameBytes(const uint8_t* header);

// Reads the frame that starts at `data`, of which `available` bytes are there. The
// result's `bytes` is 0 when the bytes are no Layer III frame header or when the frame
// or its side information runs past `available`.
Mp3Frame ReadMp3Frame(const uint8_t* data, size_t available);
