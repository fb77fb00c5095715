// What the ID3v2 tag in front of an MP3 holds, read back for the tests: the frames as
// they are stored (walked byte by byte) and their values as TagLib reads them.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

struct Mp3TagProbe {
    bool present = false;               // the file starts with an ID3v2 tag
    int version = 0;                    // its major version: 3 for ID3v2.3
    size_t bytes = 0;                   // the whole tag, header and padding included
    std::vector<std::string> frameIds;  // as stored, in order, but for those below
    // The REPLAYGAIN_TRACK_* TXXX frames (Latin-1, as the engine writes them), which
    // every tagged MP3 gets whatever its source holds.
    std::vector<std::string> loudnessFrames;
    // Comments, lyrics and custom fields (TXXX) with a description are keyed
    // "ID:description" in the three maps below; without one, by their ID alone.
    std::map<std::string, int> encodings;          // text encoding byte of the first frame of each key
    std::map<std::string, std::string> texts;      // UTF-8 value of the first frame of each key: the
                                                   // text alone of COMM and USLT, TXXX's values
                                                   // (several on lines of their own)
    std::map<std::string, std::string> languages;  // of COMM and USLT
    struct Picture {
        std::string mime;
        int type = -1;  // 3: front cover, 0: other
        std::string description;
        std::vector<uint8_t> bytes;
    };
    std::vector<Picture> pictures;  // in order
};

Mp3TagProbe ProbeMp3Tags(const std::string& path);

// The bytes of the file after its ID3v2 tag (all of it when it has none).
std::vector<uint8_t> Mp3AudioBytes(const std::string& path);
