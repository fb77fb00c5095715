// Sound analysis for the tests: decoding an MP3 the way a gapless player does
// (libmpg123), reading a WAV, the signals the sample-exact fixtures hold, and measures
// that compare a decoded sound with the sound it should be (where it lies against it,
// how close it is window by window, where it jumps).
//
// Plain functions over plain records. Samples are floats in [-1, 1) (16-bit value /
// 32768); positions, lengths and lags count sample frames (one sample of every
// channel), rates are in Hz, durations in seconds, levels in dB.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace soundcheck {

// A sound: interleaved samples (frame 0's channels, then frame 1's, ...).
struct Sound {
    std::vector<float> samples;  // interleaved, in [-1, 1)
    long rate = 0;               // Hz
    int channels = 0;
    std::string error;  // why the file could not be read; empty when it was

    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// An MP3 as libmpg123 decodes it with its gapless handling on: when the first frame
// is a Xing/Info frame with a LAME tag, the encoder delay it states plus the
// decoder's own 529 samples are skipped at the start and the stated padding (less
// those 529) is cut at the end, so the samples are exactly the encoder's input.
struct DecodedSound : Sound {
    // Audio frames (the Xing/Info frame is not one): the number of the last frame
    // decoded plus one, so a frame that the gapless start skips whole counts too.
    size_t mpegFrames = 0;
    size_t frameErrors = 0;  // decode calls that reported an error
    bool infoTag = false;    // the first frame (after any ID3v2 tag) is a Xing/Info frame
    long encoderDelay = -1;  // samples, from the LAME tag; -1 without one
    long encoderPadding = -1;
};

// Decodes the MP3 at path to 16-bit samples. error is set when the file cannot be
// opened or holds no MPEG audio. Decoding goes on after an error (libmpg123 looks for
// the next frame header) and stops after 16 errors in a row. libmpg123 reports an
// error only where it finds no header within 1,024 bytes: smaller damage, and a file
// cut short, show only as missing samples.
DecodedSound DecodeMp3(const std::string& path);

// Reads a PCM WAV file (format 1, or WAVE_FORMAT_EXTENSIBLE with PCM inside) of 8-bit
// unsigned or 16-bit signed samples. A data chunk that claims more bytes than the
// file holds is read to the file's end.
Sound ReadWav(const std::string& path);

// The mean of the channels, frame by frame.
std::vector<float> Mono(const Sound& sound);

// One channel (0 = left) of the sound; empty when the sound has no such channel.
std::vector<float> Channel(const Sound& sound, int channel);

// frames samples of 0.5 * sin(2 * pi * (f0 * t + k * t * t)), t = n / rate: a linear
// chirp at half scale starting at f0 Hz and rising 2 * k Hz a second, computed in
// double precision. The fixtures chirp-*.m4a hold Chirp(200, 300, rate, frames) on
// the left and Chirp(300, 200, rate, frames) on the right (tests/data/README.md).
std::vector<float> Chirp(double f0, double k, long rate, size_t frames);

// frames samples of 0.5 * sin(2 * pi * frequency * t), t = (first + n) / rate: a sine
// at half scale from sample first on, computed in double precision. The gapless pair
// holds Sine(440, 44100, 0, 66666) (gapless-part1.m4a) and Sine(440, 44100, 66666,
// 65634) (gapless-part2.m4a) on both channels.
std::vector<float> Sine(double frequency, long rate, size_t first, size_t frames);

// Where a signal lies against a reference.
struct Alignment {
    long lag = 0;              // samples; see BestOffset
    double correlation = 0.0;  // normalised cross-correlation at lag, in [-1, 1]
};

// The lag L in [-maxLag, maxLag] that maximises the normalised cross-correlation of
// signal[n] against reference[n + L] over the samples where both exist:
//   sum(signal[n] * reference[n + L]) / sqrt(sum(signal[n]^2) * sum(reference[n + L]^2)).
// L > 0: the signal lacks the reference's first L samples (it starts L samples into
// the reference, i.e. it is early). L < 0: the signal has -L samples in front of the
// reference's first (it is late, e.g. a decoder delay that was not removed).
// Lags at which the overlap is shorter than half the shorter input are not tried; an
// overlap without energy on either side correlates 0. Computed through FFTs, so any
// maxLag costs about the same.
Alignment BestOffset(const std::vector<float>& reference, const std::vector<float>& signal, long maxLag);

// One window of WindowSnr.
struct WindowValue {
    size_t start = 0;  // first sample of the window
    double snrDb = 0;  // dB
};

struct SnrReport {
    std::vector<WindowValue> windows;  // the windows counted, in order
    double meanDb = 0;                 // mean of windows' snrDb; -infinity when none counted
    double worstDb = 0;                // lowest snrDb; -infinity when none counted
    size_t worst = 0;                  // index into windows of the lowest
    double gain = 0;                   // the least-squares gain applied to the reference
};

// The highest value a window's SNR is given (a window without any difference), and
// less the lowest (a signal with nothing of the reference in it).
inline constexpr double kMaxSnrDb = 200.0;

// The signal-to-noise ratio of signal against reference, window by window, over their
// common length (the shorter one; both at the same rate, in Hz, and aligned). The
// reference is first scaled by the one gain g that minimises sum((signal - g *
// reference)^2) over the whole length, so a level difference is not counted as noise;
// a window's SNR is then 10 * log10(sum((g * reference)^2) / sum((signal - g *
// reference)^2)), within +-kMaxSnrDb. Windows are windowSeconds long (the last one
// counts when it is at least half as long); windows whose reference RMS is below
// -60 dBFS (0.001) are left out.
SnrReport WindowSnr(const std::vector<float>& reference, const std::vector<float>& signal, long rate,
                    double windowSeconds = 0.1);

// The largest step between neighbouring samples in [from, to).
struct Step {
    float size = 0;  // |x[at + 1] - x[at]|
    size_t at = 0;
};

// The largest |x[n + 1] - x[n]| for from <= n and n + 1 < to (to is clamped to the
// length): a click at a joint shows as a step far above the sound's own steepest slope.
Step LargestStep(const std::vector<float>& samples, size_t from, size_t to);

}  // namespace soundcheck
