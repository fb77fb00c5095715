// The check every MP3 passes before it takes its name: its frames walked by their
// headers (nothing is decoded), held to what the engine meant to write.
//
// A plain function; reads the file with stdio, a piece at a time, so the check's
// memory does not grow with the MP3.
#pragma once

#include <stdint.h>

#include <string>

struct Mp3Expectation {
    uint32_t kbps = 128;          // every frame's bitrate
    uint32_t sampleRate = 44100;  // every frame's rate
    bool checkLength = true;      // false for an MP3 cut short by a stop
    uint64_t samples = 0;         // the length its tag must give, in frames of its rate
    uint64_t tolerance = 0;       // how far the length may be off either way
};

// Walks the MP3 at `path`: an ID3v2 tag in front is skipped; then every frame must be
// a Layer III frame at the expected rate and bitrate (the tag frame's may be higher:
// a frame of 32 kbit/s cannot hold it), the first one an Info tag of
// LAME's layout whose CRC holds, whose frame and byte counts are those of the frames
// after it and whose length (frames x 1,152 less the encoder delay and padding) is the
// expected one; every frame's main data must lie in the frames before it (the bit
// reservoir never reaches back past the first audio frame), and nothing may follow
// the last frame. Returns "" when all holds, else what does not, in words for the user.
std::string CheckMp3(const std::string& path, const Mp3Expectation& expect);
