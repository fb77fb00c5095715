#include "conversion/stream_encode.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "conversion/encoder_module.h"
#include "conversion/mp3_frames.h"
#include "conversion/tonekit_binding.h"
#include "platform/worker_process.h"

namespace {

constexpr uint32_t kFrameSamples = 1152;  // input frames per MPEG-1 Layer III frame
constexpr uint32_t kTargetRate = 44100;
// Source bytes read at a time: whole frames of every layout (1, 2 or 4 bytes).
constexpr uint32_t kPieceBytes = 65536;

uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What every segment shares: read-only after the start, but for the counters.
struct SharedRun {
    const StreamEncodeRequest* request = nullptr;
    const EncoderModule* module = nullptr;
    std::mutex openLock;  // opening a stream initialises the encoder library's tables: one at a time
    std::atomic<uint64_t> consumed{0};  // source frames taken by all segments
    std::atomic<bool> stop{false};      // a stop or a failure: every segment ends
    std::mutex doneLock;
    std::condition_variable doneSignal;
    int running = 0;  // segments not yet ended, under doneLock
};

// One segment: its range, its own encoder stream and its output.
struct Segment {
    uint64_t firstFrame = 0;   // first kept MP3 frame (grid frame of the whole file)
    uint64_t endFrame = 0;     // one past the last kept frame; ignored for the last segment
    bool last = false;
    bool cut = false;          // false: one stream, every byte the encoder makes is kept
    uint64_t streamStart = 0;  // grid frame where its stream starts
    FILE* out = nullptr;       // the part file (first segment) or its scratch file
    std::string outPath;
    HBE_STREAM stream = nullptr;
    uint8_t* mp3 = nullptr;    // the encoder's output buffer
    uint32_t mp3Size = 0;
    uint32_t chunkSamples = 0;  // 16-bit values per beEncodeChunk
    std::vector<uint8_t> carry;  // encoder output not yet cut into whole frames
    uint64_t streamFrame = 0;    // index in its stream of the next frame cut off
    PitchBendState bend = {0.0, 0.0, 0.0, 0.0};
    std::vector<int16_t> pending;  // 44.1 kHz stereo samples not yet a whole chunk
    std::string failure;
};

bool openStream(SharedRun& run, Segment& segment) {
    BE_CONFIG config;
    memset(&config, 0, sizeof config);
    config.dwConfig = BE_CONFIG_LAME;
    config.dwStructVersion = CURRENT_STRUCT_VERSION;
    config.dwStructSize = sizeof(BE_CONFIG);
    config.dwSampleRate = kTargetRate;
    config.nMode = BE_MP3_MODE_STEREO;
    config.dwBitrate = run.request->bitrate;
    config.nPreset = LQP_CBR;
    config.dwMpegVersion = MPEG1;
    config.bOriginal = 1;
    config.bNoRes = 1;  // self-contained frames: the joints depend on it
    std::lock_guard<std::mutex> hold(run.openLock);
    uint32_t bufferSize = 0;
    if (run.module->beInitStream(&config, &segment.chunkSamples, &bufferSize, &segment.stream) != BE_ERR_SUCCESSFUL ||
        segment.chunkSamples == 0 || segment.chunkSamples % 2 != 0) {
        segment.stream = nullptr;
        return false;
    }
    segment.mp3Size = bufferSize;
    segment.mp3 = static_cast<uint8_t*>(malloc(bufferSize ? bufferSize : 1));
    return segment.mp3 != nullptr;
}

bool writeOut(Segment& segment, const uint8_t* bytes, size_t count) {
    if (count && fwrite(bytes, 1, count, segment.out) != count) {
        segment.failure = "Cannot write " + segment.outPath + ": " + strerror(errno);
        return false;
    }
    return true;
}

// Takes `made` bytes of encoder output: written through for one stream, else cut
// into frames of which only the segment's own are written.
bool takeOutput(Segment& segment, uint32_t made) {
    if (!segment.cut) return writeOut(segment, segment.mp3, made);
    segment.carry.insert(segment.carry.end(), segment.mp3, segment.mp3 + made);
    size_t at = 0;
    while (segment.carry.size() - at >= 4) {
        size_t frameBytes = Mp3FrameBytes(segment.carry.data() + at);
        if (frameBytes == 0) {
            segment.failure = "The MP3 encoder wrote something that is not an MP3 frame";
            return false;
        }
        if (segment.carry.size() - at < frameBytes) break;
        uint64_t frame = segment.streamStart + segment.streamFrame++;
        if (frame >= segment.firstFrame && (segment.last || frame < segment.endFrame) &&
            !writeOut(segment, segment.carry.data() + at, frameBytes))
            return false;
        at += frameBytes;
    }
    segment.carry.erase(segment.carry.begin(), segment.carry.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool encodeSamples(SharedRun& run, Segment& segment, const int16_t* samples, uint32_t count) {
    uint32_t made = 0;
    if (run.module->beEncodeChunk(segment.stream, count, samples, segment.mp3, &made) != BE_ERR_SUCCESSFUL ||
        made > segment.mp3Size) {
        segment.failure = "The MP3 encoder failed";
        return false;
    }
    return takeOutput(segment, made);
}

// Feeds 44.1 kHz 16-bit stereo samples, encoding every whole chunk; the rest waits in
// `pending` for the next call or the end.
bool feed(SharedRun& run, Segment& segment, const int16_t* samples, size_t count) {
    if (segment.pending.empty()) {
        size_t whole = count - count % segment.chunkSamples;
        for (size_t at = 0; at < whole; at += segment.chunkSamples)
            if (!encodeSamples(run, segment, samples + at, segment.chunkSamples)) return false;
        segment.pending.assign(samples + whole, samples + count);
        return true;
    }
    segment.pending.insert(segment.pending.end(), samples, samples + count);
    size_t whole = segment.pending.size() - segment.pending.size() % segment.chunkSamples;
    for (size_t at = 0; at < whole; at += segment.chunkSamples)
        if (!encodeSamples(run, segment, segment.pending.data() + at, segment.chunkSamples)) return false;
    segment.pending.erase(segment.pending.begin(), segment.pending.begin() + static_cast<std::ptrdiff_t>(whole));
    return true;
}

bool isTargetLayout(const WAVEFORMATEX& format) {
    return format.nSamplesPerSec == kTargetRate && format.wBitsPerSample == 16 && format.nChannels == 2;
}

// Encodes source frames [from, to) of the WAV into the segment's stream and flushes it.
void encodeSegment(SharedRun& run, Segment& segment, uint64_t from, uint64_t to) {
    const StreamEncodeRequest& request = *run.request;
    const WAVEFORMATEX& format = request.wav.format;
    const uint32_t frameBytes = format.nBlockAlign;
    const bool direct = isTargetLayout(format);
    WAVEFORMATEX target = {};
    target.wFormatTag = 1;
    target.nChannels = 2;
    target.nSamplesPerSec = kTargetRate;
    target.nAvgBytesPerSec = kTargetRate * 4;
    target.nBlockAlign = 4;
    target.wBitsPerSample = 16;

    FILE* source = fopen(request.wavPath.c_str(), "rb");
    if (!source) {
        segment.failure = "Cannot read the decoded audio: " + std::string(strerror(errno));
        return;
    }
    std::vector<uint8_t> piece(kPieceBytes);
    const uint32_t pieceFrames = kPieceBytes / frameBytes;
    bool good = fseeko(source, static_cast<off_t>(request.wav.dataOffset + from * frameBytes), SEEK_SET) == 0;
    if (!good) segment.failure = "Cannot read the decoded audio: " + std::string(strerror(errno));
    for (uint64_t at = from; good && at < to && !run.stop.load(std::memory_order_relaxed);) {
        uint32_t frames = static_cast<uint32_t>(to - at < pieceFrames ? to - at : pieceFrames);
        size_t got = fread(piece.data(), frameBytes, frames, source);
        if (got != frames) {
            segment.failure = "The decoded audio ended early: " +
                              std::string(ferror(source) ? strerror(errno) : "the file is shorter than it was");
            good = false;
            break;
        }
        if (direct) {
            // The WAV's little-endian samples are the encoder's own on this machine.
            std::vector<int16_t> samples(frames * 2);
            memcpy(samples.data(), piece.data(), frames * frameBytes);
            good = feed(run, segment, samples.data(), samples.size());
        } else {
            AudioBuffer input = {piece.data(), frames * frameBytes, frameBytes};
            AudioBuffer resampled = {nullptr, 0, 0};
            request.binding->ResampleAudioBuffer(&input, &resampled, &format, &target, &segment.bend, 1.0, 1.0);
            if (!resampled.data && frames >= 2) {
                segment.failure = "Not enough memory to resample the decoded audio";
                good = false;
            } else {
                good = feed(run, segment, reinterpret_cast<const int16_t*>(resampled.data), resampled.size / 2);
            }
            free(resampled.data);
        }
        at += frames;
        run.consumed.fetch_add(frames, std::memory_order_relaxed);
    }
    fclose(source);
    if (good && !run.stop.load() && !segment.pending.empty())
        good = encodeSamples(run, segment, segment.pending.data(), static_cast<uint32_t>(segment.pending.size()));
    if (good && !run.stop.load()) {
        uint32_t made = 0;
        if (run.module->beDeinitStream(segment.stream, segment.mp3, &made) != BE_ERR_SUCCESSFUL || made > segment.mp3Size) {
            segment.failure = "The MP3 encoder failed at the end";
        } else if (takeOutput(segment, made) && !segment.carry.empty()) {
            segment.failure = "The MP3 encoder ended in the middle of a frame";
        }
    }
}

void runSegment(SharedRun& run, Segment& segment, uint64_t from, uint64_t to) {
    if (!openStream(run, segment)) {
        if (segment.failure.empty()) segment.failure = "The MP3 encoder could not start";
    } else {
        encodeSegment(run, segment, from, to);
    }
    if (!segment.failure.empty()) run.stop = true;
    std::lock_guard<std::mutex> hold(run.doneLock);
    --run.running;
    run.doneSignal.notify_all();
}

void releaseSegment(const EncoderModule& module, Segment& segment) {
    if (segment.stream) module.beCloseStream(segment.stream);
    segment.stream = nullptr;
    free(segment.mp3);
    segment.mp3 = nullptr;
    if (segment.out) fclose(segment.out);
    segment.out = nullptr;
}

// Creates ".<name>.<pid>.<n>.part" beside `output` with the first free n.
FILE* createPartFile(const std::string& output, std::string& partPath) {
    const std::string stem = folderOf(output) + "." + nameOf(output) + "." + std::to_string(platform::processId()) + ".";
    for (int n = 0; n < 1000; ++n) {
        partPath = stem + std::to_string(n) + ".part";
        FILE* file = fopen(partPath.c_str(), "wbx");
        if (file || errno != EEXIST) return file;
    }
    return nullptr;
}

// Appends the whole of `path` to `to`.
bool appendFile(const std::string& path, FILE* to) {
    FILE* from = fopen(path.c_str(), "rb");
    if (!from) return false;
    std::vector<uint8_t> buffer(kPieceBytes);
    bool good = true;
    for (size_t got; good && (got = fread(buffer.data(), 1, buffer.size(), from)) > 0;)
        good = fwrite(buffer.data(), 1, got, to) == got;
    good = good && !ferror(from);
    fclose(from);
    return good;
}

}  // namespace

bool ReadDecodedWav(const std::string& path, DecodedWav& wav) {
    wav = DecodedWav{};
    std::error_code code;
    const uintmax_t fileSize = std::filesystem::file_size(path, code);
    if (code) return false;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t head[12];
    bool good = fread(head, 1, 12, file) == 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
    bool haveFormat = false;
    uint64_t at = 12;
    while (good) {
        uint8_t chunk[8];
        if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 || fread(chunk, 1, 8, file) != 8) {
            good = false;
            break;
        }
        const uint32_t size = readLe32(chunk + 4);
        if (memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < 16 || fread(fmt, 1, 16, file) != 16) {
                good = false;
                break;
            }
            uint16_t tag = readLe16(fmt);
            wav.format.wFormatTag = 1;
            wav.format.nChannels = readLe16(fmt + 2);
            wav.format.nSamplesPerSec = readLe32(fmt + 4);
            wav.format.nAvgBytesPerSec = readLe32(fmt + 8);
            wav.format.nBlockAlign = readLe16(fmt + 12);
            wav.format.wBitsPerSample = readLe16(fmt + 14);
            // 0xFFFE is the extensible layout faad writes for some streams; its sample
            // format is PCM for everything faad writes with these options.
            haveFormat = (tag == 1 || tag == 0xFFFE) &&
                         (wav.format.wBitsPerSample == 8 || wav.format.wBitsPerSample == 16) &&
                         (wav.format.nChannels == 1 || wav.format.nChannels == 2) &&
                         wav.format.nBlockAlign == wav.format.nChannels * wav.format.wBitsPerSample / 8 &&
                         wav.format.nSamplesPerSec >= 1000 && wav.format.nSamplesPerSec <= 768000;
            if (!haveFormat) good = false;
        } else if (memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                good = false;
                break;
            }
            wav.dataOffset = at + 8;
            const uint64_t present = fileSize > wav.dataOffset ? fileSize - wav.dataOffset : 0;
            // Past 4 GiB the declared size has wrapped: the file's end is the data's end.
            uint64_t bytes = present > 0xFFFFFFFFull ? present : (size < present ? size : present);
            wav.dataBytes = bytes - bytes % wav.format.nBlockAlign;
            break;
        }
        at += 8 + static_cast<uint64_t>(size) + (size & 1);
        if (at >= fileSize) good = false;
    }
    fclose(file);
    return good;
}

StreamEncodeResult EncodeDecodedWav(const StreamEncodeRequest& request) {
    StreamEncodeResult result;
    const std::string& output = request.outputPath;
    const uint32_t frameBytes = request.wav.format.nBlockAlign;
    if (frameBytes == 0 || (!isTargetLayout(request.wav.format) && (!request.binding || !request.binding->ResampleAudioBuffer))) {
        result.reason = "The decoded audio of " + output + " has a layout the encoder cannot take";
        return result;
    }
    EncoderModule module;
    if (!OpenEncoderModule(module, request.encoderFolder, &result.reason)) return result;

    const uint64_t totalFrames = request.wav.dataBytes / frameBytes;
    const uint64_t gridFrames = (totalFrames + kFrameSamples - 1) / kFrameSamples;
    uint64_t count = 1;
    if (isTargetLayout(request.wav.format) && request.streams > 1) {
        count = static_cast<uint64_t>(request.streams);
        if (gridFrames / kMinSegmentFrames < count) count = gridFrames / kMinSegmentFrames;
        if (count < 1) count = 1;
    }
    std::vector<Segment> segments(count);
    std::string partPath;
    bool good = true;
    for (uint64_t k = 0; k < count && good; ++k) {
        Segment& segment = segments[k];
        segment.firstFrame = gridFrames * k / count;
        segment.endFrame = gridFrames * (k + 1) / count;
        segment.last = k + 1 == count;
        segment.cut = count > 1;
        segment.streamStart = segment.firstFrame > kPrerollFrames ? segment.firstFrame - kPrerollFrames : 0;
        if (k == 0) {
            segment.out = createPartFile(output, partPath);
            segment.outPath = partPath;
        } else {
            segment.outPath = request.scratchPrefix + ".seg" + std::to_string(k);
            segment.out = fopen(segment.outPath.c_str(), "wb");
        }
        if (!segment.out) {
            result.reason = "Cannot write " + (k == 0 ? output : segment.outPath) + ": " + strerror(errno);
            good = false;
        }
    }

    SharedRun run;
    run.request = &request;
    run.module = &module;
    if (good) {
        run.running = static_cast<int>(count);
        std::vector<std::thread> threads;
        for (Segment& segment : segments) {
            const uint64_t from = segment.streamStart * kFrameSamples;
            uint64_t to = segment.last ? totalFrames : (segment.endFrame + kPostrollFrames) * kFrameSamples;
            if (to > totalFrames) to = totalFrames;
            threads.emplace_back(runSegment, std::ref(run), std::ref(segment), from, to);
        }
        // The progress function belongs to the caller's thread: it is asked from here
        // while the segments run.
        const uint64_t work = [&] {
            uint64_t sum = 0;
            for (const Segment& s : segments)
                sum += (s.last ? totalFrames : std::min<uint64_t>(totalFrames, (s.endFrame + kPostrollFrames) * kFrameSamples)) -
                       s.streamStart * kFrameSamples;
            return sum;
        }();
        for (;;) {
            std::unique_lock<std::mutex> hold(run.doneLock);
            if (run.doneSignal.wait_for(hold, std::chrono::milliseconds(100), [&] { return run.running == 0; })) break;
            hold.unlock();
            if (request.progress) {
                uint64_t done = run.consumed.load();
                int32_t percent = work ? static_cast<int32_t>(done * 100 / work) : 0;
                if (request.progress(percent > 100 ? 100 : percent) == 0) {
                    result.stopped = true;
                    run.stop = true;
                }
            }
        }
        for (std::thread& thread : threads) thread.join();
        for (const Segment& segment : segments)
            if (!segment.failure.empty() && result.reason.empty()) result.reason = segment.failure + " (" + output + ")";
        good = result.reason.empty() && !result.stopped;
        if (good && request.progress && request.progress(100) == 0) {
            result.stopped = true;
            good = false;
        }
    }

    // Joined in order: the first segment's frames are in the part file already.
    for (Segment& segment : segments) {
        FILE* out = segment.out;
        segment.out = nullptr;
        if (!out) continue;
        if (fclose(out) != 0 && good) {
            result.reason = "Cannot write " + segment.outPath + ": " + strerror(errno);
            good = false;
        }
    }
    FILE* part = nullptr;
    if (good && count > 1) {
        part = fopen(partPath.c_str(), "ab");
        if (!part) {
            result.reason = "Cannot write " + partPath + ": " + strerror(errno);
            good = false;
        }
        for (uint64_t k = 1; good && k < count; ++k) {
            if (!appendFile(segments[k].outPath, part)) {
                result.reason = "Cannot join the pieces of " + output + ": " + strerror(errno);
                good = false;
            }
        }
        if (part && fclose(part) != 0 && good) {
            result.reason = "Cannot write " + partPath + ": " + strerror(errno);
            good = false;
        }
    }
    for (Segment& segment : segments) {
        releaseSegment(module, segment);
        if (&segment != &segments[0]) remove(segment.outPath.c_str());
    }
    CloseEncoderModule(module);
    if (good) {
        std::error_code code;
        std::filesystem::rename(partPath, output, code);
        if (code) {
            result.reason = "Cannot write " + output + ": " + code.message();
            good = false;
        }
    }
    if (!good && !partPath.empty()) remove(partPath.c_str());
    result.converted = good;
    result.segments = static_cast<int>(count);
    return result;
}
