#include "conversion/decoder_process.h"

#include <string.h>

#include "platform/process.h"

namespace {

bool fitsPathBuffer(const char* text)
{
    return text && strnlen(text, kPathBufferSize) < kPathBufferSize;
}

struct ObserverBinding {
    DecoderObserver observer;
    void* context;
};

bool forwardToObserver(void* context, platform::ProcessPhase phase, const char* data, size_t size)
{
    const auto* binding = static_cast<const ObserverBinding*>(context);
    const int state = phase == platform::ProcessPhase::Started ? 0 : 1;
    return binding->observer(state, data, static_cast<uint32_t>(size), binding->context) != 0;
}

}  // namespace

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
                 DecoderObserver observer, void* context, DecoderRun* run)
{
    if (run)
        *run = DecoderRun();
    const std::string decoder = DecoderPath(programFolder);
    if (decoder.empty() || !fitsPathBuffer(sourcePath) || !fitsPathBuffer(outputPath) || *sourcePath == '\0' ||
        *outputPath == '\0')
        return false;
    // "--": a source named "-w.m4a" is a file, not an option.
    return RunPiped({decoder, "-d", "-o", outputPath, "--", sourcePath}, observer, context, run);
}

bool RunPiped(const std::vector<std::string>& arguments, DecoderObserver observer, void* context, DecoderRun* run)
{
    // The decoder's output lands here; it is never interpreted, every read overwrites it.
    std::vector<char> buffer(kDecoderOutputSize);
    char* decoderOutput = buffer.data();
    ObserverBinding binding{observer, context};
    const platform::ProcessResult result =
        platform::runProcess(arguments, decoderOutput, buffer.size(), observer ? forwardToObserver : nullptr, &binding);
    if (run) {
        run->started = result.started;
        run->startError = result.startError;
        run->stopped = result.stopped;
        run->killed = result.killed;
        run->signal = result.signal;
        run->exited = result.exited;
        run->exitCode = result.exitCode;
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
