// The decoder's WAV file as the engine sees it: its layout (format, channels, where the
// samples lie; WavLayout and ReadWavLayout, the WAV header reader that tonekit.so's
// OpenWAV sits on too), and the mix-down of more than two channels to stereo, which
// the encoder does piece by piece: faad's -d mixes only 5.1 down, so a 6.1 or 7.1
// source leaves a WAV of 7 or 8 channels.
//
// Plain functions over caller-owned records.
#pragma once

#include "wavfile/wav_layout.h"

#include <stddef.h>
#include <stdint.h>

#include <string>

// Seconds of audio the layout's data holds (whole frames); 0 for an empty layout.
double WavSeconds(const WavLayout& layout);

// Speaker positions of an extensible header's channel mask (the WAV order).
enum SpeakerBits : uint32_t {
    kSpeakerFrontLeft = 0x1,
    kSpeakerFrontRight = 0x2,
    kSpeakerFrontCenter = 0x4,
    kSpeakerLowFrequency = 0x8,
    kSpeakerBackLeft = 0x10,
    kSpeakerBackRight = 0x20,
    kSpeakerFrontLeftOfCenter = 0x40,
    kSpeakerFrontRightOfCenter = 0x80,
    kSpeakerBackCenter = 0x100,
    kSpeakerSideLeft = 0x200,
    kSpeakerSideRight = 0x400,
};

// How each input channel goes into the left and the right output.
constexpr int kMaxMixChannels = 18;
struct StereoMix {
    int channels = 0;
    float left[kMaxMixChannels] = {};
    float right[kMaxMixChannels] = {};
};

// The mix of `channels` channels (3 to 18) to stereo: front left and right as they
// are, centre and surrounds at -3 dB (0.7071) into their side (both sides for the
// centres), the LFE left out. The positions come from `channelMask` when it names
// exactly `channels` speakers, else from the order faad writes a source of that many
// channels in (AAC's: centre, left, right, side left, side right, back left, back
// right, LFE for 7.1). The whole mix is scaled so that no sum of full-scale inputs
// can pass full scale: the result never clips.
StereoMix StereoMixFor(int channels, uint32_t channelMask);

// Whether audio of this layout can be mixed down to stereo: more than two channels
// (at most kMaxMixChannels) of 16 bits, packed.
bool CanMixToStereo(const WavLayout& layout);

// Mixes `frames` frames of interleaved 16-bit samples of mix.channels channels into
// `out` (2 x frames samples), rounded to the nearest value.
void MixToStereo(const StereoMix& mix, const int16_t* in, size_t frames, int16_t* out);
