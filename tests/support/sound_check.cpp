/*
 * Decoded MP3s and parsed WAVs become interleaved float samples in [-1, 1). Callers narrow a sound
 * to one track and rebuild the expected tone with the fixtures' own arithmetic. They then find the
 * lag that best lines the two up, by FFT cross-correlation. Finally they score the aligned pair
 * window by window against one fitted gain, or look for the largest jump between neighbouring
 * samples. The MP3 path also reports frame counts, decode errors, encoder delay and padding, and
 * whether an Info frame leads the stream.
 */
#include "support/sound_check.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace soundcheck {

namespace {

// ok only reports whether the file opened; whatever bytes could be read are returned.
std::vector<uint8_t> ReadBytes(const std::string& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Built byte by byte, so it is independent of host byte order and alignment: 0x10 0x27 0x00 0x00
// gives 10000.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    // Little-endian as well: 0x44 0xAC gives 44100.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Whether the first MPEG audio frame, right after any ID3v2 tag, is a Xing/Info frame:
// the tag's name follows the 4-byte header, the CRC if there is one, and the side
// information (MPEG-1: 17 bytes mono, 32 otherwise; MPEG-2 and 2.5: 9 and 17).
bool FirstFrameIsInfoTag(const std::string& path)
{
    // A file too short for the 10-byte probe or the 48-byte frame read counts as having no Info
    // tag.
    std::ifstream in(path, std::ios::binary);
    uint8_t head[10] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return false;
    std::streamoff at = 0;
    if (std::memcmp(head, "ID3", 3) == 0) {
        // The ID3v2 size is syncsafe, seven bits per byte, and excludes the 10-byte header. Bytes
        // 0 0 2 1 give 2<<7|1 = 257, so the frame is read from offset 267.
        at = 10 + (std::streamoff(head[6] & 0x7F) << 21 | std::streamoff(head[7] & 0x7F) << 14 |
                   std::streamoff(head[8] & 0x7F) << 7 | std::streamoff(head[9] & 0x7F));
        if (head[5] & 0x10)
            at += 10;  // footer
    }
    uint8_t frame[48] = {};
    in.seekg(at);
    if (!in.read(reinterpret_cast<char*>(frame), sizeof frame))
        return false;
    // The 11 sync bits must be set. Version value 1 is reserved, and layer bits 01 mean layer III.
    const bool sync = frame[0] == 0xFF && (frame[1] & 0xE0) == 0xE0;
    const int version = (frame[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (frame[1] >> 1) & 3;    // 1: layer III
    if (!sync || version == 1 || layer != 1)
        return false;
    // A protection bit of 0 means a 16-bit CRC follows the header.
    const bool crc = (frame[1] & 1) == 0;
    // Channel mode 3, in the top two bits of the fourth byte, is mono.
    const bool mono = (frame[3] >> 6) == 3;
    const size_t side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    // For MPEG-1 stereo without CRC the name starts at 4 + 32 = 36. The furthest case, 4 + 2 + 32
    // = 38, still ends inside the 48 bytes read.
    const size_t name = 4 + (crc ? 2 : 0) + side;
    return std::memcmp(frame + name, "Xing", 4) == 0 || std::memcmp(frame + name, "Info", 4) == 0;
}

// Closes the stream before deleting the handle; unique_ptr calls this only for a non-null handle.
struct Mpg123Closer {
    void operator()(mpg123_handle* handle) const
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

// In-place iterative radix-2 transform, so n must be a power of two, which BestOffset ensures by
// padding. The first loop keeps j as the bit-reversal of i by adding one from the top bit down:
// for n = 8, i = 1 pairs with 4 and i = 3 with 6.
void Fft(std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // The roots of unity once, each from its own angle (no error builds up).
    std::vector<std::complex<double>> roots(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        // The forward transform uses e^(-2πik/n) and the inverse the opposite sign. The final
        // division by n makes a forward then inverse pass return the input.
        const double angle = (inverse ? 2.0 : -2.0) * M_PI * static_cast<double>(k) / static_cast<double>(n);
        roots[k] = {std::cos(angle), std::sin(angle)};
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2;
        // A stage of length len needs the len-th roots, which are every stride-th entry of the
        // n-th roots. For n = 8 and len = 4, j = 1 uses roots[2], that is -i forward.
        const size_t stride = n / len;
        for (size_t i = 0; i < n; i += len) {
            for (size_t j = 0; j < half; ++j) {
                const std::complex<double> u = a[i + j];
                const std::complex<double> v = a[i + j + half] * roots[j * stride];
                a[i + j] = u + v;
                a[i + j + half] = u - v;
            }
        }
    }
    if (inverse) {
        for (auto& x : a)
            x /= static_cast<double>(n);
    }
}

// prefix[i] = sum of x[j]^2 for j < i.
std::vector<double> SquareSums(const std::vector<float>& x)
{
    // Lets BestOffset take the energy of any range [lo, hi) as prefix[hi] - prefix[lo] in constant
    // time; summing in double limits rounding over long sounds.
    std::vector<double> prefix(x.size() + 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        prefix[i + 1] = prefix[i] + static_cast<double>(x[i]) * x[i];
    return prefix;
}

}  // namespace

DecodedSound DecodeMp3(const std::string& path)
{
    DecodedSound sound;
#if MPG123_API_VERSION < 46
    // The check leaves the explicit call to library API versions below 46 only.
    mpg123_init();
#endif
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, Mpg123Closer> handle(mpg123_new(nullptr, &error));
    mpg123_handle* mh = handle.get();
    if (!mh) {
        sound.error = std::string("mpg123_new: ") + mpg123_plain_strerror(error);
        return sound;
    }
    // Keeps the library from printing its own warnings.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Gapless decoding is on by default where libmpg123 was built with it; ask for it
    // anyway and make sure it took.
    long flags = 0;
    double unused = 0;
    if (mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS, 0.0) != MPG123_OK ||
        mpg123_getparam(mh, MPG123_FLAGS, &flags, &unused) != MPG123_OK || !(flags & MPG123_GAPLESS)) {
        sound.error = "this libmpg123 does not decode gaplessly";
        return sound;
    }
    // Clears every format, then allows each supported rate, mono or stereo, with signed 16-bit
    // only. Output therefore always comes as int16 at the file's own rate and channel count.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
        sound.error = std::string("cannot open ") + path + ": " + mpg123_strerror(mh);
        return sound;
    }
    // Sixteen failed frames in a row end decoding; any good frame resets the count.
    int errorsInARow = 0;
    for (;;) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int result = mpg123_decode_frame(mh, &number, &audio, &bytes);
        if (result == MPG123_DONE)
            break;
        if (result == MPG123_NEW_FORMAT) {
            int encoding = 0;
            long rate = 0;
            int channels = 0;
            mpg123_getformat(mh, &rate, &channels, &encoding);
            // A format change after the first is counted as an error, yet the new format is still
            // adopted.
            if (sound.channels != 0 && (rate != sound.rate || channels != sound.channels))
                ++sound.frameErrors;  // one sound has one format
            sound.rate = rate;
            sound.channels = channels;
            continue;
        }
        if (result != MPG123_OK) {
            ++sound.frameErrors;
            // The file reader never needs more input; anything else may resync.
            if (result == MPG123_NEED_MORE || ++errorsInARow >= 16)
                break;
            continue;
        }
        errorsInARow = 0;
        // Frames are numbered from 0 without the Info frame, and the numbers go on
        // over frames that the gapless start skips whole (a 576-sample frame).
        sound.mpegFrames = std::max(sound.mpegFrames, static_cast<size_t>(number) + 1);
        // bytes counts interleaved int16 values; memcpy reads each one without assuming the buffer
        // is aligned for int16_t.
        const size_t count = bytes / sizeof(int16_t);
        const size_t at = sound.samples.size();
        sound.samples.resize(at + count);
        for (size_t i = 0; i < count; ++i) {
            int16_t value = 0;
            std::memcpy(&value, audio + i * sizeof(int16_t), sizeof value);
            // Dividing by 32768 maps -32768..32767 onto [-1, 1).
            sound.samples[at + i] = static_cast<float>(value) / 32768.0f;
        }
    }
    long value = -1;
    double fvalue = 0;
    // When a query fails, the field keeps the value DecodedSound starts with.
    if (mpg123_getstate(mh, MPG123_ENC_DELAY, &value, &fvalue) == MPG123_OK)
        sound.encoderDelay = value;
    if (mpg123_getstate(mh, MPG123_ENC_PADDING, &value, &fvalue) == MPG123_OK)
        sound.encoderPadding = value;
    sound.infoTag = FirstFrameIsInfoTag(path);
    // Any samples already decoded are kept, but the result is marked failed if no frame was
    // numbered or no format was announced.
    if (sound.mpegFrames == 0 || sound.channels == 0)
        sound.error = "no MPEG audio frames in " + path;
    return sound;
}

Sound ReadWav(const std::string& path)
{
    Sound sound;
    bool opened = false;
    const std::vector<uint8_t> file = ReadBytes(path, opened);
    if (!opened) {
        sound.error = "cannot open " + path;
        return sound;
    }
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        sound.error = path + " is not a RIFF WAVE file";
        return sound;
    }
    const uint8_t* fmt = nullptr;
    size_t fmtSize = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t at = 12;
    // The walk stops at the first data chunk, so a fmt chunk placed after it is never seen and the
    // file is refused. Sizes are clamped to the bytes left, so a truncated file yields only the
    // data it has.
    while (at + 8 <= file.size() && !data) {
        const uint8_t* id = file.data() + at;
        const size_t size = std::min<size_t>(Le32(id + 4), file.size() - (at + 8));
        if (std::memcmp(id, "fmt ", 4) == 0) {
            fmt = id + 8;
            fmtSize = size;
        } else if (std::memcmp(id, "data", 4) == 0) {
            data = id + 8;
            dataSize = size;
        }
        // RIFF pads odd-sized chunks with one byte: a 7-byte chunk moves at on by 16.
        at += 8 + size + (size & 1);
    }
    if (!fmt || fmtSize < 16 || !data) {
        sound.error = path + " lacks a fmt or a data chunk";
        return sound;
    }
    uint16_t format = Le16(fmt);
    const int channels = Le16(fmt + 2);
    const uint32_t rate = Le32(fmt + 4);
    const uint16_t blockAlign = Le16(fmt + 12);
    const uint16_t bits = Le16(fmt + 14);
    // In the extensible format the real format code is the first two bytes of the sub-format, 24
    // bytes into fmt.
    if (format == 0xFFFE && fmtSize >= 40)
        format = Le16(fmt + 24);  // the sub-format's first two bytes
    // Only integer PCM of 8 or 16 bits with a matching block size passes. For example, 16-bit
    // stereo must have a blockAlign of 4.
    if (format != 1 || (bits != 8 && bits != 16) || channels < 1 || blockAlign != channels * bits / 8 || rate == 0) {
        sound.error = path + ": not 8- or 16-bit PCM (format " + std::to_string(format) + ", " + std::to_string(bits) +
                      " bits, " + std::to_string(channels) + " channels)";
        return sound;
    }
    sound.rate = static_cast<long>(rate);
    sound.channels = channels;
    // Whole frames only: 10 data bytes with a blockAlign of 4 give 2 frames, 4 samples, and the
    // last 2 bytes are dropped.
    const size_t count = dataSize / blockAlign * static_cast<size_t>(channels);
    sound.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (bits == 8) {
            // 8-bit WAV samples are unsigned around 128; 16-bit samples are signed.
            sound.samples[i] = static_cast<float>(int(data[i]) - 128) / 128.0f;
        } else {
            sound.samples[i] = static_cast<float>(static_cast<int16_t>(Le16(data + 2 * i))) / 32768.0f;
        }
    }
    return sound;
}

std::vector<float> Mono(const Sound& sound)
{
    const size_t frames = sound.frames();
    std::vector<float> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < sound.channels; ++c)
            sum += sound.samples[f * static_cast<size_t>(sound.channels) + static_cast<size_t>(c)];
        // Averaging rather than summing keeps the mix in the same range as each channel.
        mono[f] = static_cast<float>(sum / sound.channels);
    }
    return mono;
}

std::vector<float> Channel(const Sound& sound, int channel)
{
    // An index outside the channels gives an empty vector, not an error.
    if (channel < 0 || channel >= sound.channels)
        return {};
    const size_t frames = sound.frames();
    std::vector<float> one(frames);
    for (size_t f = 0; f < frames; ++f)
        one[f] = sound.samples[f * static_cast<size_t>(sound.channels) + static_cast<size_t>(channel)];
    return one;
}

std::vector<float> Chirp(double f0, double k, long rate, size_t frames)
{
    // Written as the fixtures' expression is evaluated, 2*PI*(f0*t+k*t*t), so that
    // the doubles come out the same.
    std::vector<float> chirp(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / static_cast<double>(rate);
        // The instantaneous frequency is f0 + 2kt; the amplitude is 0.5, as in the sine.
        chirp[n] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * (f0 * t + k * t * t)));
    }
    return chirp;
}

std::vector<float> Sine(double frequency, long rate, size_t first, size_t frames)
{
    // As the fixtures' expression 2*PI*440*t is evaluated.
    std::vector<float> sine(frames);
    for (size_t n = 0; n < frames; ++n) {
        // Counting from first keeps a rebuilt tail in phase with a tone that began at sample 0.
        const double t = static_cast<double>(first + n) / static_cast<double>(rate);
        sine[n] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * frequency * t));
    }
    return sine;
}

// A positive lag means signal[n] lines up with reference[n + lag]. If every lag is skipped, or an
// input is empty, the default Alignment is returned.
Alignment BestOffset(const std::vector<float>& reference, const std::vector<float>& signal, long maxLag)
{
    Alignment best;
    const long s = static_cast<long>(signal.size());
    const long r = static_cast<long>(reference.size());
    if (s == 0 || r == 0 || maxLag < 0)
        return best;
    // sum over n of signal[n] * reference[n + L], for every L at once: the inverse
    // transform of conj(FFT(signal)) * FFT(reference), padded so nothing wraps round
    // (a negative L lands at size + L).
    size_t size = 1;
    // Padding to at least s + r keeps the circular correlation equal to the linear one: s = 3 and
    // r = 5 give a size of 8.
    while (size < signal.size() + reference.size())
        size <<= 1;
    std::vector<std::complex<double>> a(size), b(size);
    std::copy(signal.begin(), signal.end(), a.begin());
    std::copy(reference.begin(), reference.end(), b.begin());
    Fft(a, false);
    Fft(b, false);
    for (size_t i = 0; i < size; ++i)
        a[i] = std::conj(a[i]) * b[i];
    Fft(a, true);

    const std::vector<double> signalSquares = SquareSums(signal);
    const std::vector<double> referenceSquares = SquareSums(reference);
    const long shorter = std::min(s, r);
    bool found = false;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        const long lo = std::max(0L, -lag);
        const long hi = std::min(s, r - lag);
        // A lag whose overlap is under half the shorter input is skipped, so a tiny overlap cannot
        // score high by chance. With s = r = 100 and lag 60, lo = 0 and hi = 40, so 80 < 100 and
        // the lag is skipped.
        if (2 * (hi - lo) < shorter)
            continue;
        const double signalEnergy = signalSquares[hi] - signalSquares[lo];
        const double referenceEnergy = referenceSquares[hi + lag] - referenceSquares[lo + lag];
        double correlation = 0;
        // A near-silent overlap scores 0 instead of dividing by almost nothing.
        if (signalEnergy > 1e-12 && referenceEnergy > 1e-12) {
            const double sum = a[lag >= 0 ? static_cast<size_t>(lag) : size - static_cast<size_t>(-lag)].real();
            correlation = sum / std::sqrt(signalEnergy * referenceEnergy);
        }
        // Only a strictly higher score wins, so on a tie the most negative lag is kept.
        if (!found || correlation > best.correlation) {
            best = {lag, correlation};
            found = true;
        }
    }
    return best;
}

SnrReport WindowSnr(const std::vector<float>& reference, const std::vector<float>& signal, long rate,
                    double windowSeconds)
{
    SnrReport report;
    report.meanDb = report.worstDb = -std::numeric_limits<double>::infinity();
    const size_t n = std::min(reference.size(), signal.size());
    if (n == 0 || rate <= 0 || windowSeconds <= 0)
        return report;
    double cross = 0, referenceEnergy = 0;
    for (size_t i = 0; i < n; ++i) {
        cross += static_cast<double>(signal[i]) * reference[i];
        referenceEnergy += static_cast<double>(reference[i]) * reference[i];
    }
    // g = <s,r>/<r,r> is the least-squares gain for the whole overlap. A signal that is exactly
    // half the reference gives g = 0.5 and zero noise.
    const double g = referenceEnergy > 0 ? cross / referenceEnergy : 0.0;
    report.gain = g;
    const size_t window =
        std::max<size_t>(1, static_cast<size_t>(std::lround(windowSeconds * static_cast<double>(rate))));
    const double floorRms = 0.001;  // -60 dBFS
    double sumDb = 0;
    for (size_t start = 0; start < n; start += window) {
        const size_t length = std::min(window, n - start);
        // A final partial window shorter than half a window is dropped. With a window of 100 and n
        // = 1049, the last 49 samples are not scored.
        if (2 * length < window)
            break;
        double energy = 0, noise = 0;
        for (size_t i = start; i < start + length; ++i) {
            const double scaled = g * reference[i];
            energy += static_cast<double>(reference[i]) * reference[i];
            noise += (signal[i] - scaled) * (signal[i] - scaled);
        }
        // Windows whose reference is quieter than the floor are skipped rather than scored, so
        // silence cannot drag the mean down.
        if (std::sqrt(energy / static_cast<double>(length)) < floorRms)
            continue;
        const double wanted = g * g * energy;
        // Zero noise gives the maximum. Noise with no wanted energy gives the minimum. Otherwise
        // the ratio is clamped to ±kMaxSnrDb.
        double db = kMaxSnrDb;
        if (noise > 0)
            db = wanted > 0 ? std::clamp(10.0 * std::log10(wanted / noise), -kMaxSnrDb, kMaxSnrDb) : -kMaxSnrDb;
        // With a strict less-than, worst names the first of equally bad windows, as an index into
        // windows.
        if (report.windows.empty() || db < report.worstDb) {
            report.worstDb = db;
            report.worst = report.windows.size();
        }
        report.windows.push_back({start, db});
        sumDb += db;
    }
    if (!report.windows.empty())
        report.meanDb = sumDb / static_cast<double>(report.windows.size());
    return report;
}

Step LargestStep(const std::vector<float>& samples, size_t from, size_t to)
{
    Step step;
    step.at = from;
    to = std::min(to, samples.size());
    // Only neighbours inside [from, to) are compared. at is the earlier sample of the first
    // largest jump, and a range of fewer than two samples leaves at = from with the default size.
    for (size_t n = from; n + 1 < to; ++n) {
        const float size = std::fabs(samples[n + 1] - samples[n]);
        if (size > step.size)
            step = {size, n};
    }
    return step;
}

}  // namespace soundcheck
