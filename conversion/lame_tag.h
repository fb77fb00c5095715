// The Info tag: the first frame of every MP3 Brisktune writes. It is a frame of the
// stream's own bitrate whose slot holds, instead of audio, the Xing header ("Info" for
// a constant bitrate: frame and byte counts, a seek table) and LAME's extension (the
// encoder, its settings, the encoder delay and padding that players with gapless
// playback trim, the length and CRC of the music). The layout is LAME's; LAME writes
// it only for an MP3 it encoded in one stream, so for an MP3 joined from several
// streams the tag is completed here from LAME's own tag of one of those streams (which
// holds the settings) and the totals of the joined file.
//
// Plain functions over caller-owned bytes; no I/O.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// What a joined MP3 holds, for its tag.
struct LameTagTotals {
    uint32_t frames = 0;       // audio frames after the tag frame
    uint64_t streamBytes = 0;  // the tag frame and the audio frames
    uint32_t kbps = 0;         // every audio frame's bitrate (constant bitrate)
    uint32_t padding = 0;      // samples of silence the encoder added at the end
    uint16_t musicCrc = 0;     // Crc16 of the audio frames' bytes
    // The track's ReplayGain, when it was measured: the gain in dB (to -18 LUFS) and the
    // sample peak (1.0 = full scale). Written into the tag's radio gain and peak fields.
    bool replayGain = false;
    double gainDb = 0;
    double peak = 0;
};

// The tag's fields as a reader sees them.
struct LameTag {
    bool found = false;     // an Info or Xing header with LAME's extension
    bool info = false;      // "Info" (constant bitrate), not "Xing"
    size_t frameBytes = 0;  // the tag frame's length
    uint32_t flags = 0;
    uint32_t frames = 0;
    uint32_t bytes = 0;
    uint8_t toc[100] = {};
    uint32_t quality = 0;
    std::string encoder;  // "LAME3.100"
    uint8_t revisionAndMethod = 0;
    uint8_t lowpass = 0;  // hundreds of Hz
    uint32_t peak = 0;
    uint16_t radioGain = 0;
    uint16_t audiophileGain = 0;
    uint8_t encodingFlags = 0;
    uint8_t bitrate = 0;
    uint16_t delay = 0;    // samples
    uint16_t padding = 0;  // samples
    uint8_t misc = 0;
    uint16_t preset = 0;
    uint32_t musicLength = 0;  // bytes of the tag frame and the audio frames
    uint16_t musicCrc = 0;
    uint16_t tagCrc = 0;
    bool tagCrcMatches = false;  // tagCrc is the CRC of the tag frame's bytes before it
};

// LAME's CRC-16 (polynomial x^16 + x^15 + x^2 + 1, reflected, starting at `crc`).
uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc = 0);

// Reads the tag from the frame at `frame` (`available` bytes there); found is false
// when that frame holds none.
LameTag ReadLameTag(const uint8_t* frame, size_t available);

// Fills in `tag`, a tag frame LAME made for a stream of the joined file's settings,
// with the joined file's totals: frame and byte counts, the seek table, the padding,
// the music length and CRC, the ReplayGain fields when measured (the radio gain in
// tenths of a dB, "determined automatically"; the peak as LAME writes it, a fixed
// point number with 23 bits after the point), and the tag's own CRC. The encoder delay, settings and
// frame header stay LAME's. False (and nothing changed) when `tag` is no LAME tag.
bool CompleteLameTag(std::vector<uint8_t>& tag, const LameTagTotals& totals);

// Writes an album's ReplayGain into the tag frame at `frame` (`available` bytes there):
// the audiophile gain field (name code "audiophile", i.e. album, "determined
// automatically", tenths of a dB) and the tag's CRC again. Returns the tag frame's
// length, the bytes to write back; 0 (nothing changed) when the frame holds no
// complete LAME tag whose CRC holds.
size_t SetLameTagAlbumGain(uint8_t* frame, size_t available, double gainDb);
