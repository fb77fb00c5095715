// How close an MP3's sound is to its source, for bench/run-benchmarks.sh's quality rows.
//   sound_compare <reference.wav> <mp3>
// Decodes the MP3 as a gapless player does, and prints its length, where it lies
// against the reference (the lag of the best cross-correlation of the mono mixes), and
// the mean and worst 0.1 s window SNR (gain-compensated) of both channels over the
// common length once the MP3 is put where it lies (an MP3 that is not gapless is not
// charged for its delay here: the lag says it), in dB; also the decoder's errors.
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "support/sound_check.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: sound_compare <reference.wav> <mp3>\n");
        return 2;
    }
    const soundcheck::Sound reference = soundcheck::ReadWav(argv[1]);
    const soundcheck::DecodedSound mp3 = soundcheck::DecodeMp3(argv[2]);
    if (!reference.error.empty() || !mp3.error.empty()) {
        fprintf(stderr, "%s%s\n", reference.error.c_str(), mp3.error.c_str());
        return 1;
    }
    const soundcheck::Alignment at = soundcheck::BestOffset(soundcheck::Mono(reference), soundcheck::Mono(mp3), 4000);
    double mean = 0, worst = 1e9;
    const int channels = std::min(reference.channels, mp3.channels);
    for (int c = 0; c < channels; ++c) {
        std::vector<float> ref = soundcheck::Channel(reference, c);
        std::vector<float> sig = soundcheck::Channel(mp3, c);
        if (at.lag > 0)
            ref.erase(ref.begin(), ref.begin() + std::min<long>(at.lag, static_cast<long>(ref.size())));
        else
            sig.erase(sig.begin(), sig.begin() + std::min<long>(-at.lag, static_cast<long>(sig.size())));
        const soundcheck::SnrReport report = soundcheck::WindowSnr(ref, sig, reference.rate);
        mean += report.meanDb / channels;
        worst = std::min(worst, report.worstDb);
    }
    printf("frames %zu reference %zu lag %ld mean %.2f worst %.2f errors %zu\n", mp3.frames(), reference.frames(),
           at.lag, mean, worst, mp3.frameErrors);
    return 0;
}
