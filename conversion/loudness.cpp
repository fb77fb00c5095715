#include "conversion/loudness.h"

#include <ebur128.h>
#include <math.h>

#include <algorithm>

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
};

struct LoudnessOf {
    static ebur128_state* meter(const LoudnessMeter& m) { return m.state_ ? m.state_->meter : nullptr; }
};

LoudnessMeter::LoudnessMeter() : state_(std::make_unique<State>())
{
    state_->meter = ebur128_init(2, 44100, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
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
    return ready() && (frames == 0 || ebur128_add_frames_short(state_->meter, samples, frames) == EBUR128_SUCCESS);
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
        for (unsigned channel = 0; channel < 2; ++channel) {
            double channelPeak = 0;
            if (ebur128_sample_peak(meter, channel, &channelPeak) != EBUR128_SUCCESS)
                return result;
            peak = std::max(peak, channelPeak);
        }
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
