// The loudness of the audio an MP3 is made of, for its ReplayGain values. This is the
// one adapter over libebur128: nothing of it shows in this header.
//
// The audio is measured as it is encoded, piece by piece, by several meters at once
// (one per segment of the file, each on its own stretch of the audio); the track's
// loudness is then taken over all of them together, as one integrated measurement
// (EBU R128's gating over the blocks of every meter). Nothing here changes the audio.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

// Measures interleaved 16-bit stereo at 44.1 kHz. One meter, one thread at a time.
class LoudnessMeter {
public:
    // `keepBlocks`: also keep the energy of every gating block (400 ms, a new one every
    // 100 ms), so that an album can be measured over several tracks' blocks together.
    explicit LoudnessMeter(bool keepBlocks = false);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // False when the measurement could not be set up (out of memory).
    bool ready() const;
    // Takes `frames` frames of `samples` (2 x frames values). False when that failed.
    bool add(const int16_t* samples, size_t frames);

private:
    friend struct LoudnessOf;
    struct State;
    std::unique_ptr<State> state_;
};

// What the meters together measured.
struct Loudness {
    bool measured = false;  // false: nothing to measure (silence only counts: -70 LUFS gate) or a failure
    double lufs = 0;        // integrated loudness, LUFS
    double peak = 0;        // the largest sample magnitude, 1.0 = full scale
    // With meters that keep them: the mean square (K-weighted, channels summed) of every
    // gating block above the absolute gate, in order.
    std::vector<double> blocks;
    // ReplayGain 2.0: the gain that brings the audio to -18 LUFS, in dB.
    double gainDb() const { return -18.0 - lufs; }
};

// The integrated loudness and the sample peak over every meter in `meters`, as if
// their audio were one track.
Loudness TrackLoudness(const std::vector<const LoudnessMeter*>& meters);

// The loudness of several tracks as one (an album): EBU R128's gating over the blocks
// of them all, and the largest peak. Each track must have been measured with its
// blocks kept; not measured when none has a block.
Loudness AlbumLoudness(const std::vector<const Loudness*>& tracks);

// The loudness of consecutive pieces (a book's chapters) as one: AlbumLoudness, with
// the pieces' blocks kept in order.
Loudness JoinedLoudness(const std::vector<Loudness>& pieces);

// The texts of the ReplayGain frames, of fixed width so that they can be written over
// placeholders in place: "-06.52 dB" (9 bytes; within +-99.99) and "0.988525" (8 bytes).
std::string ReplayGainText(double gainDb);
std::string ReplayPeakText(double peak);
