/*
 * Measures the loudness that ReplayGain needs through libebur128. Each LoudnessMeter owns a
 * libebur128 state for 2 channels at 44,100 Hz, along with its own sample peak. With keepBlocks it
 * also keeps the mean square of every 400 ms block that passes the absolute gate. TrackLoudness
 * merges the meters' states into one integrated loudness. AlbumLoudness instead gates the kept
 * blocks of several tracks itself. LoudnessOf is a friend of the meter, and through it these free
 * functions read a meter's private state.
 */
#include "conversion/loudness.h"

#include <ebur128.h>
#include <math.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace {

// libebur128's gating blocks: 400 ms long, a new one every 100 ms.
constexpr size_t kBlockStep = 4410;
// 4 steps of 4,410 frames make 17,640 frames, which is 400 ms at 44.1 kHz.
constexpr size_t kBlockFrames = 4 * kBlockStep;

// EBU R128's absolute gate (-70 LUFS) as a mean square.
const double kAbsoluteGate = pow(10.0, (-70.0 + 0.691) / 10.0);

double loudnessOf(double meanSquare)
{
    // This reverses the conversion in add: a mean square of 1.0 gives -0.691 LUFS.
    return 10.0 * log10(meanSquare) - 0.691;
}

}  // namespace

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    // abs(-32768) can reach 32,768, so a full-scale peak divides to exactly 1.0.
    int peak = 0;  // the largest sample magnitude so far, of 32,768
    bool keepBlocks = false;
    size_t frames = 0;           // taken so far
    std::vector<double> blocks;  // with keepBlocks: the gating blocks' mean squares
};

struct LoudnessOf {
    static ebur128_state* meter(const LoudnessMeter& m) { return m.state_ ? m.state_->meter : nullptr; }
    static int peak(const LoudnessMeter& m) { return m.state_ ? m.state_->peak : 0; }
    static const std::vector<double>* blocks(const LoudnessMeter& m)
    {
        return m.state_ && m.state_->keepBlocks ? &m.state_->blocks : nullptr;
    }
};

LoudnessMeter::LoudnessMeter(bool keepBlocks) : state_(std::make_unique<State>())
{
    state_->keepBlocks = keepBlocks;
    // The sample peak is taken here: libebur128's own costs a sixth of its filtering.
    state_->meter = ebur128_init(2, 44100, EBUR128_MODE_I);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state_ && state_->meter)
        ebur128_destroy(&state_->meter);
}

bool LoudnessMeter::ready() const
{
    return state_ && state_->meter;
}

bool LoudnessMeter::add(const int16_t* samples, size_t frames)
{
    if (!ready())
        return false;
    int peak = state_->peak;
    for (size_t i = 0; i < 2 * frames; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    state_->peak = peak;
    // A call with zero frames succeeds without touching libebur128.
    if (!state_->keepBlocks)
        return frames == 0 || ebur128_add_frames_short(state_->meter, samples, frames) == EBUR128_SUCCESS;
    // Fed up to each block's end, where the momentary loudness is that block's: the
    // same 400 ms libebur128 gates.
    while (frames > 0) {
        // After 5,000 frames, for example, 5000 % 4410 = 590, so toBlock is 3,820 and feeding
        // stops at 8,820, the next 100 ms boundary.
        const size_t toBlock = kBlockStep - state_->frames % kBlockStep;
        const size_t take = std::min(frames, toBlock);
        if (ebur128_add_frames_short(state_->meter, samples, take) != EBUR128_SUCCESS)
            return false;
        state_->frames += take;
        samples += 2 * take;
        frames -= take;
        // The first block is recorded once 17,640 frames are in, and one more after each further
        // 4,410. A call that stops short of a boundary records nothing until a later call reaches
        // it.
        if (take == toBlock && state_->frames >= kBlockFrames) {
            double lufs = 0;
            if (ebur128_loudness_momentary(state_->meter, &lufs) != EBUR128_SUCCESS)
                return false;
            // Silence yields a non-finite momentary loudness, which becomes 0 here; it falls below
            // the gate and is dropped.
            const double meanSquare = isfinite(lufs) ? pow(10.0, (lufs + 0.691) / 10.0) : 0;
            if (meanSquare >= kAbsoluteGate)
                state_->blocks.push_back(meanSquare);
        }
    }
    return true;
}

Loudness TrackLoudness(const std::vector<const LoudnessMeter*>& meters)
{
    Loudness result;
    std::vector<ebur128_state*> states;
    double peak = 0;
    for (const LoudnessMeter* m : meters) {
        // A null or unready meter returns the result with measured still false, even if other
        // meters are fine.
        ebur128_state* meter = m ? LoudnessOf::meter(*m) : nullptr;
        if (!meter)
            return result;
        states.push_back(meter);
        peak = std::max(peak, LoudnessOf::peak(*m) / 32768.0);
        if (const std::vector<double>* blocks = LoudnessOf::blocks(*m))
            result.blocks.insert(result.blocks.end(), blocks->begin(), blocks->end());
    }
    double lufs = 0;
    if (states.empty() || ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS ||
        !isfinite(lufs))
        return result;
    result.measured = true;
    result.lufs = lufs;
    result.peak = peak;
    return result;
}

Loudness AlbumLoudness(const std::vector<const Loudness*>& tracks)
{
    Loudness album;
    double sum = 0;
    size_t count = 0;
    for (const Loudness* track : tracks) {
        album.peak = std::max(album.peak, track->peak);
        for (double block : track->blocks) {
            sum += block;
            ++count;
        }
    }
    if (count == 0)
        return album;
    // The relative gate: 10 LU below the mean of the blocks above the absolute gate.
    const double relativeGate = sum / static_cast<double>(count) * 0.1;
    double gatedSum = 0;
    size_t gated = 0;
    for (const Loudness* track : tracks)
        for (double block : track->blocks)
            if (block >= relativeGate) {
                gatedSum += block;
                ++gated;
            }
    if (gated == 0)
        return album;
    album.measured = true;
    album.lufs = loudnessOf(gatedSum / static_cast<double>(gated));
    return album;
}

Loudness JoinedLoudness(const std::vector<Loudness>& pieces)
{
    std::vector<const Loudness*> tracks;
    for (const Loudness& piece : pieces)
        tracks.push_back(&piece);
    // AlbumLoudness leaves blocks empty, so the pieces' blocks are appended in order with nothing
    // duplicated.
    Loudness joined = AlbumLoudness(tracks);
    for (const Loudness& piece : pieces)
        joined.blocks.insert(joined.blocks.end(), piece.blocks.begin(), piece.blocks.end());
    return joined;
}

std::string ReplayGainText(double gainDb)
{
    char text[16];
    // "%+06.2f" pads the sign and digits to six characters, so -6.52 becomes "-06.52". The clamp
    // keeps a single integer digit pair, holding the text at 9 bytes.
    snprintf(text, sizeof text, "%+06.2f dB", std::min(99.99, std::max(-99.99, gainDb)));
    return text;
}

std::string ReplayPeakText(double peak)
{
    char text[16];
    // The clamp keeps one integer digit, so the text is always 8 bytes.
    snprintf(text, sizeof text, "%.6f", std::min(9.999999, std::max(0.0, peak)));
    return text;
}
