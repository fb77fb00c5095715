// The header of a WAV file: how its samples are laid out, where they lie and how many
// of them the file holds. The one reader of it, for tonekit.so's OpenWAV
// (audio/wav_reader.h) and for the engine's look at the decoder's WAV
// (conversion/decoded_wav.h); each adds its own rules on what it takes.
//
// A plain function over a caller-owned record, without state, compiled into both
// tonekit.so and the programs; it includes nothing else of the project.
#pragma once

#include <stdint.h>

#include <string>

constexpr uint16_t kWavFormatPcm = 1;
constexpr uint16_t kWavFormatExtensible = 0xFFFE;

// What the header of an integer PCM WAV file says, and how much of its data is there.
struct WavLayout {
    uint16_t formatTag = 0;  // kWavFormatPcm, or kWavFormatExtensible with the PCM sub-format
    uint16_t channels = 0;
    uint32_t sampleRate = 0;  // frames per second
    uint32_t byteRate = 0;    // bytes per second, as declared; nothing checks it
    uint16_t blockAlign = 0;  // bytes per frame, as declared
    uint16_t bitsPerSample = 0;
    // The 16 bits after the basic 16 bytes of "fmt ": the size of an extension when the
    // chunk has one; after a 16-byte chunk, the first two bytes of what follows it.
    uint16_t extraSize = 0;
    uint32_t channelMask = 0;  // speaker positions of an extensible header; 0 none
    // The RIFF chunk's size as declared. Nothing here is bounded by it: a decoder that
    // has written more than 4 GiB has wrapped it, and one still writing has not set it.
    uint32_t riffSize = 0;
    uint64_t dataOffset = 0;         // file offset of the first sample byte
    uint32_t declaredDataBytes = 0;  // the "data" chunk's size as its header declares it
    uint64_t dataBytes = 0;          // sample bytes present: the declared size, cut to the file's end
};

// Reads the header of the WAV file at `path` (a UTF-8 path; 64-bit file offsets). The
// file starts with a RIFF chunk of form "WAVE"; inside it, the first "fmt " chunk gives
// the format and the first "data" chunk after that one the samples. Other chunks are
// skipped, an odd-sized one with its pad byte. False, with `layout` left empty, when
// the file is missing or unreadable, is not such a file (a "data" chunk only before
// "fmt " counts as none), has a "fmt " chunk of fewer than 16 bytes, is not integer PCM
// (format tag 1, or an extensible chunk of at least 40 bytes whose sub-format is PCM),
// or declares no channels, no rate or no block align.
bool ReadWavLayout(const std::string& path, WavLayout* layout);
