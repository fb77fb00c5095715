#include "conversion/decoder_process.h"

#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>

#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;

bool fitsPathBuffer(const char* text)
{
    return text && strnlen(text, kPathBufferSize) < kPathBufferSize;
}

// The caller's observer, and the watch on the decoder's WAV.
struct RunWatch {
    DecoderObserver observer = nullptr;
    void* context = nullptr;
    std::string path;    // the watched file; "" none
    std::string folder;  // its folder, ending in '/' ("" for the working folder)
    std::chrono::milliseconds limit{0};
    std::chrono::milliseconds lookEvery{0};  // how often its size is taken while output flows
    Clock::time_point lastGrowth{};
    Clock::time_point lastLook{};
    long long largest = -1;  // the largest size seen; -1 while there is no file
    bool stalled = false;
    bool folderFilled = false;
};

// Notes whether the watched file's folder has filled up (the file is not growing).
void lookAtFolder(RunWatch& watch)
{
    if (!watch.folderFilled)
        watch.folderFilled = FolderFull(watch.folder);
}

bool watching(const RunWatch& watch)
{
    return !watch.path.empty() && watch.limit.count() > 0;
}

// How long the runner sleeps waiting for output in a watched run: short enough that a
// stall is seen soon after its limit, never so short that it spins.
std::chrono::milliseconds wakeInterval(std::chrono::milliseconds limit)
{
    return std::clamp(limit / 4, std::chrono::milliseconds(1), kDecoderWakeInterval);
}

long long sizeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Takes the watched file's size (when it is time to) and says whether the decoder has
// gone a whole limit without the file growing.
bool stalledNow(RunWatch& watch, bool quiet)
{
    const Clock::time_point now = Clock::now();
    if (!quiet && now - watch.lastLook < watch.lookEvery)
        return false;
    watch.lastLook = now;
    const long long size = sizeOf(watch.path);
    if (size > watch.largest) {
        watch.largest = size;
        watch.lastGrowth = now;
        return false;
    }
    lookAtFolder(watch);
    return now - watch.lastGrowth >= watch.limit;
}

bool forwardToObserver(void* context, platform::ProcessPhase phase, const char* data, size_t size)
{
    auto* watch = static_cast<RunWatch*>(context);
    const int state = phase == platform::ProcessPhase::Started ? 0 : phase == platform::ProcessPhase::Quiet ? 3 : 1;
    const bool goOn =
        !watch->observer || watch->observer(state, data, static_cast<uint32_t>(size), watch->context) != 0;
    if (!goOn || !watching(*watch))
        return goOn;
    if (phase == platform::ProcessPhase::Started) {
        watch->lastGrowth = watch->lastLook = Clock::now();
        watch->largest = sizeOf(watch->path);
        return true;
    }
    // At the final read (end of output) the run ends anyway: only the folder is looked at.
    if (phase == platform::ProcessPhase::Read && size == 0) {
        lookAtFolder(*watch);
        return true;
    }
    if (stalledNow(*watch, phase == platform::ProcessPhase::Quiet)) {
        watch->stalled = true;
        return false;
    }
    return true;
}

}  // namespace

bool FolderFull(const std::string& folder)
{
    struct statvfs space {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &space) != 0)
        return false;
    return static_cast<uint64_t>(space.f_bavail) * space.f_frsize < kFullFolderBytes;
}

std::string DecoderPath(const std::string& programFolder)
{
    if (programFolder.empty())
        return {};
    std::string path = programFolder + "faad";
    if (path.size() >= kPathBufferSize)
        return {};
    return path;
}

bool DecoderPresent(const std::string& programFolder)
{
    const std::string path = DecoderPath(programFolder);
    return !path.empty() && platform::isRunnableFile(path.c_str());
}

bool DecodeToWav(const std::string& programFolder, const char* sourcePath, const char* outputPath,
                 DecoderObserver observer, void* context, DecoderRun* run, std::chrono::milliseconds stallLimit)
{
    if (run)
        *run = DecoderRun();
    const std::string decoder = DecoderPath(programFolder);
    if (decoder.empty() || !fitsPathBuffer(sourcePath) || !fitsPathBuffer(outputPath) || *sourcePath == '\0' ||
        *outputPath == '\0')
        return false;
    DecoderWatchOptions watch;
    watch.watchedPath = outputPath;
    watch.stallLimit = stallLimit;
    // "--": a source named "-w.m4a" is a file, not an option.
    return RunPiped({decoder, "-d", "-o", outputPath, "--", sourcePath}, observer, context, run, watch);
}

bool RunPiped(const std::vector<std::string>& arguments, DecoderObserver observer, void* context, DecoderRun* run,
              const DecoderWatchOptions& options)
{
    // The decoder's output lands here; it is never interpreted, every read overwrites it.
    std::vector<char> buffer(kDecoderOutputSize);
    char* decoderOutput = buffer.data();
    RunWatch watch;
    watch.observer = observer;
    watch.context = context;
    watch.path = options.watchedPath;
    const size_t slash = watch.path.rfind('/');
    watch.folder = slash == std::string::npos ? std::string() : watch.path.substr(0, slash + 1);
    watch.limit = options.stallLimit;
    platform::ProcessOptions processOptions;
    if (watching(watch)) {
        watch.lookEvery = wakeInterval(watch.limit);
        processOptions.wakeMilliseconds = static_cast<int>(watch.lookEvery.count());
    }
    const bool forward = observer || watching(watch);
    const platform::ProcessResult result = platform::runProcess(
        arguments, decoderOutput, buffer.size(), forward ? forwardToObserver : nullptr, &watch, processOptions);
    if (run) {
        run->started = result.started;
        run->startError = result.startError;
        run->stopped = result.stopped && !watch.stalled;
        run->killed = result.killed;
        run->signal = result.signal;
        run->exited = result.exited;
        run->exitCode = result.exitCode;
        run->stalled = watch.stalled;
        run->folderFilled = watch.folderFilled;
        run->stallLimit = watching(watch) ? watch.limit : std::chrono::milliseconds(0);
    }
    if (observer) {
        if (!result.started) {
            // Nothing ran, but the observer sees the same course as for a child
            // that ended at once: its first read failed.
            observer(0, decoderOutput, 0, context);
            observer(1, decoderOutput, 0, context);
        }
        observer(2, decoderOutput, 0, context);
    }
    return result.started;
}
