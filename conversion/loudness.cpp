#include "conversion/loudness.h"

#include <ebur128.h>
#include <math.h>

#include <stdlib.h>

#include <algorithm>

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    int peak = 0;  // the largest sample magnitude so far, of 32,768
};

struct LoudnessOf {
    static ebur128_state* meter(const LoudnessMeter& m) { return m.state_ ? m.state_->meter : nullptr; }
    static int peak(const LoudnessMeter& m) { return m.state_ ? m.state_->peak : 0; }
};

LoudnessMeter::LoudnessMeter() : state_(std::make_unique<State>())
{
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
    return frames == 0 || ebur128_add_frames_short(state_->meter, samples, frames) == EBUR128_SUCCESS;
}

Loudness TrackLoudness(const std::vector<const LoudnessMeter*>& meters)
{
    Loudness result;
    std::vector<ebur128_state*> states;
    double peak = 0;
    for (const LoudnessMeter* m : meters) {
        ebur128_state* meter = m ? LoudnessOf::meter(*m) : nullptr;
        if (!meter)
            return result;
        states.push_back(meter);
        peak = std::max(peak, LoudnessOf::peak(*m) / 32768.0);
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
