// What measuring the loudness costs, for bench/loudness-benchmark.sh:
//   brisktune_loudness_bench <44.1 kHz 16-bit stereo WAV> <runs>
// Times, in processor seconds, the meter alone over the WAV's audio, and the engine's
// encoding of the WAV on one stream with and without the measurement, the two taking
// turns. Prints one line of medians:
//   meter <s> plain <s> measured <s>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conversion/encoder_module.h"
#include "conversion/loudness.h"
#include "conversion/stream_encode.h"
#include "platform/program_path.h"

namespace {

// Counts CPU time across all of the process's threads, so encoder threads are included; seconds
// and nanoseconds are joined into one double.
double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Sorts its own copy; with an even count it takes the upper middle value, e.g. index 2 of 4 runs.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The samples of the WAV's data chunk (its layout as ReadDecodedWav gives it).
std::vector<int16_t> readSamples(const std::string& path, const WavLayout& layout)
{
    // Reads dataBytes/2 int16 values; an unreadable file or a short read gives an empty vector,
    // which main treats as an error.
    std::vector<int16_t> samples(layout.dataBytes / 2);
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return {};
    const bool read = fseek(file, static_cast<long>(layout.dataOffset), SEEK_SET) == 0 &&
                      fread(samples.data(), 2, samples.size(), file) == samples.size();
    fclose(file);
    return read ? samples : std::vector<int16_t>();
}

double meterOnce(const std::vector<int16_t>& samples)
{
    const double start = processorSeconds();
    LoudnessMeter meter;
    const size_t frames = samples.size() / 2;
    // Feeds the meter 1152 stereo frames at a time and stops early once ready() turns false.
    for (size_t at = 0; at < frames && meter.ready(); at += 1152)
        meter.add(samples.data() + 2 * at, std::min<size_t>(1152, frames - at));
    const Loudness loudness = TrackLoudness({&meter});
    const double seconds = processorSeconds() - start;
    // -1 when no loudness came out, which main counts as a failed run.
    return loudness.measured ? seconds : -1;
}

double encodeOnce(const EncoderModule& module, const std::string& wav, const std::string& mp3, bool measure)
{
    FILE* made = fopen(mp3.c_str(), "wb");  // the engine writes into a file its caller made
    if (!made)
        return -1;
    fclose(made);
    StreamEncodeRequest request;
    request.encoder = &module;
    request.wavPath = wav;
    request.mp3Path = mp3;
    request.outputName = mp3;
    request.timing.raw = true;
    request.streams = 1;
    request.measureLoudness = measure;
    const double start = processorSeconds();
    const StreamEncodeResult result = EncodeDecodedWav(request);
    const double seconds = processorSeconds() - start;
    // A run counts only if it converted and measured exactly when asked, so a measured run that
    // skipped the meter, or a plain run that measured, yields -1.
    return result.converted && result.loudness.measured == measure ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: brisktune_loudness_bench <wav> <runs>\n");
        return 2;
    }
    const std::string wav = argv[1];
    // A non-numeric or negative count becomes one run.
    const int runs = std::max(1, atoi(argv[2]));
    WavLayout layout;
    if (!ReadDecodedWav(wav, layout) || layout.sampleRate != 44100 || layout.channels != 2 ||
        layout.bitsPerSample != 16) {
        fprintf(stderr, "%s is not a 44.1 kHz 16-bit stereo WAV\n", wav.c_str());
        return 1;
    }
    const std::vector<int16_t> samples = readSamples(wav, layout);
    EncoderModule module;
    std::string error;
    if (samples.empty() || !OpenEncoderModule(module, platform::executableFolder(), &error)) {
        fprintf(stderr, "cannot read %s or load the encoder: %s\n", wav.c_str(), error.c_str());
        return 1;
    }
    const std::string mp3 = wav + ".mp3";
    std::vector<double> meter, plain, measured;
    // The three timings take turns within each run, so drift in machine load falls on all three
    // alike.
    for (int run = 0; run < runs; ++run) {
        meter.push_back(meterOnce(samples));
        plain.push_back(encodeOnce(module, wav, mp3, false));
        measured.push_back(encodeOnce(module, wav, mp3, true));
        fprintf(stderr, "run %d: meter %.3f plain %.3f measured %.3f\n", run + 1, meter.back(), plain.back(),
                measured.back());
        // Any failed timing ends the bench with status 1 after the module is closed.
        if (meter.back() < 0 || plain.back() < 0 || measured.back() < 0) {
            CloseEncoderModule(module);
            fprintf(stderr, "a run failed\n");
            return 1;
        }
    }
    CloseEncoderModule(module);
    // Every encode writes over the same MP3 path; it is removed only after all runs succeed.
    remove(mp3.c_str());
    printf("meter %.3f plain %.3f measured %.3f\n", median(meter), median(plain), median(measured));
    return 0;
}
