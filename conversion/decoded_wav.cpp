/*
 * Builds and applies a mix-down to stereo for WAV audio of more than two channels, and gives a
 * layout's length in seconds. StereoMixFor finds each channel's speaker, from the channel mask
 * when it names exactly as many speakers as there are channels, else from faad's fixed order. It
 * weighs each speaker into the left and right output and scales all weights so that neither side's
 * weights add up to more than 1. MixToStereo applies that mix frame by frame, and CanMixToStereo
 * says which layouts it takes.
 */
#include "conversion/decoded_wav.h"

#include <math.h>
#include <string.h>

namespace {

// 1/sqrt(2) in amplitude, that is -3 dB.
constexpr float kMinus3dB = 0.70710678f;

// faad's channel order for a source of n channels (no extensible header), as speaker bits.
bool faadOrder(int channels, uint32_t* positions)
{
    static const uint32_t kThree[] = {kSpeakerFrontCenter, kSpeakerFrontLeft, kSpeakerFrontRight};
    static const uint32_t kFour[] = {kSpeakerFrontCenter, kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerBackCenter};
    static const uint32_t kFive[] = {kSpeakerFrontCenter, kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerSideLeft,
                                     kSpeakerSideRight};
    static const uint32_t kSix[] = {kSpeakerFrontCenter, kSpeakerFrontLeft, kSpeakerFrontRight,
                                    kSpeakerSideLeft,    kSpeakerSideRight, kSpeakerLowFrequency};
    // 6.1 reaches faad only as a raw stream whose program config element gives the
    // layout (see media_probe.h); faad then writes it in this order (measured).
    static const uint32_t kSeven[] = {kSpeakerFrontLeft,  kSpeakerFrontRight, kSpeakerFrontCenter, kSpeakerLowFrequency,
                                      kSpeakerBackCenter, kSpeakerSideLeft,   kSpeakerSideRight};
    static const uint32_t kEight[] = {kSpeakerFrontCenter, kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerSideLeft,
                                      kSpeakerSideRight,   kSpeakerBackLeft,  kSpeakerBackRight,  kSpeakerLowFrequency};
    const uint32_t* order = nullptr;
    switch (channels) {
    case 3:
        order = kThree;
        break;
    case 4:
        order = kFour;
        break;
    case 5:
        order = kFive;
        break;
    case 6:
        order = kSix;
        break;
    case 7:
        order = kSeven;
        break;
    case 8:
        order = kEight;
        break;
    default:
        return false;
    }
    // Copies exactly `channels` entries, so `positions` must hold at least that many; StereoMixFor
    // passes an array of kMaxMixChannels.
    memcpy(positions, order, sizeof(uint32_t) * static_cast<size_t>(channels));
    return true;
}

// An unknown position, such as the 0 that StereoMixFor sets when no order is known, falls to the
// default and is weighted at -3 dB on both sides.
void weigh(uint32_t position, float* left, float* right)
{
    switch (position) {
    case kSpeakerFrontLeft:
    case kSpeakerFrontLeftOfCenter:
        *left = 1;
        *right = 0;
        break;
    case kSpeakerFrontRight:
    case kSpeakerFrontRightOfCenter:
        *left = 0;
        *right = 1;
        break;
    case kSpeakerBackLeft:
    case kSpeakerSideLeft:
        *left = kMinus3dB;
        *right = 0;
        break;
    case kSpeakerBackRight:
    case kSpeakerSideRight:
        *left = 0;
        *right = kMinus3dB;
        break;
    case kSpeakerLowFrequency:
        *left = 0;
        *right = 0;
        break;
    // The centres and any speaker without a side (overhead ones, unknown ones).
    default:
        *left = kMinus3dB;
        *right = kMinus3dB;
        break;
    }
}

int bitCount(uint32_t mask)
{
    // Each pass clears the lowest set bit, so the loop runs once per speaker: 0x3F (5.1) gives 6.
    int n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

}  // namespace

double WavSeconds(const WavLayout& layout)
{
    if (layout.blockAlign == 0 || layout.sampleRate == 0)
        return 0;
    // Integer division drops a trailing partial frame: 10 data bytes at blockAlign 4 make 2
    // frames.
    return static_cast<double>(layout.dataBytes / layout.blockAlign) / layout.sampleRate;
}

StereoMix StereoMixFor(int channels, uint32_t channelMask)
{
    StereoMix mix;
    if (channels < 1 || channels > kMaxMixChannels)
        return mix;
    mix.channels = channels;
    uint32_t positions[kMaxMixChannels] = {};
    // A mask naming more or fewer speakers than there are channels cannot say which channel is
    // which, so it is ignored.
    if (channelMask != 0 && bitCount(channelMask) == channels) {
        // The WAV order: the speakers of the mask from its lowest bit up.
        int n = 0;
        // `bit &&` ends the loop once the bit has shifted past bit 31 and become 0.
        for (uint32_t bit = 1; bit && n < channels; bit <<= 1)
            if (channelMask & bit)
                positions[n++] = bit;
    } else if (!faadOrder(channels, positions)) {
        // No known order: every channel counts for both sides alike.
        for (int i = 0; i < channels; ++i)
            positions[i] = 0;
    }
    float leftSum = 0, rightSum = 0;
    for (int i = 0; i < channels; ++i) {
        weigh(positions[i], &mix.left[i], &mix.right[i]);
        leftSum += mix.left[i];
        rightSum += mix.right[i];
    }
    // Example, 5.1 in faad's order: left = centre 0.707 + front left 1 + side left 0.707 = 2.414,
    // and right is the same. Every weight is divided by 2.414, so front left becomes about 0.414.
    const float largest = leftSum > rightSum ? leftSum : rightSum;
    if (largest > 1) {
        for (int i = 0; i < channels; ++i) {
            mix.left[i] /= largest;
            mix.right[i] /= largest;
        }
    }
    return mix;
}

void MixToStereo(const StereoMix& mix, const int16_t* in, size_t frames, int16_t* out)
{
    for (size_t f = 0; f < frames; ++f) {
        float left = 0, right = 0;
        // `in` must hold exactly mix.channels interleaved samples per frame; the pointer advances
        // by that many after each frame.
        for (int c = 0; c < mix.channels; ++c) {
            left += mix.left[c] * in[c];
            right += mix.right[c] * in[c];
        }
        in += mix.channels;
        // The weights keep every sum inside full scale; rounding may add half a step.
        left = fminf(fmaxf(roundf(left), -32768.f), 32767.f);
        right = fminf(fmaxf(roundf(right), -32768.f), 32767.f);
        out[2 * f] = static_cast<int16_t>(left);
        out[2 * f + 1] = static_cast<int16_t>(right);
    }
}

bool CanMixToStereo(const WavLayout& layout)
{
    // blockAlign equal to two bytes per channel means the samples are packed, with no padding in a
    // frame, as MixToStereo reads them.
    return layout.channels > 2 && layout.channels <= kMaxMixChannels && layout.bitsPerSample == 16 &&
           layout.blockAlign == layout.channels * 2;
}
