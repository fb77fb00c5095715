#include "conversion/decoder_process.h"

#include <string.h>

#include "platform/process.h"

namespace {

bool fitsPathBuffer(const char* text)
{
    return text && strnlen(text, kPathBufferSize) < kPathBufferSize;
}

// The end of the decoder's output, kept across reads: enough for its closing line,
// which names the source (at most 1,023 bytes).
constexpr size_t kOutputTailBytes = 4096;

struct DecodeWatch {
    DecoderObserver observer;  // the caller's, may be null
    void* context;
    std::string tail;
};

int watchDecode(int state, const char* output, uint32_t size, void* context)
{
    auto* watch = static_cast<DecodeWatch*>(context);
    if (state == 1 && size > 0) {
        watch->tail.append(output, size);
        if (watch->tail.size() > kOutputTailBytes)
            watch->tail.erase(0, watch->tail.size() - kOutputTailBytes);
    }
    return watch->observer ? watch->observer(state, output, size, watch->context) : 1;
}

// True when the output ends with FAAD2's closing line for `source`; nothing but the
// rest of that line may follow it.
bool endsWithCompleteDecode(const std::string& tail, const char* source)
{
    const std::string closing = std::string("Decoding ") + source + " took:";
    const size_t at = tail.rfind(closing);
    if (at == std::string::npos)
        return false;
    const size_t lineEnd = tail.find_first_of("\r\n", at + closing.size());
    return lineEnd == std::string::npos || tail.find_first_not_of("\r\n", lineEnd) == std::string::npos;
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
                 DecoderObserver observer, void* context, bool* complete)
{
    if (complete)
        *complete = false;
    const std::string decoder = DecoderPath(programFolder);
    if (decoder.empty() || !fitsPathBuffer(sourcePath) || !fitsPathBuffer(outputPath) ||
        *sourcePath == '\0' || *outputPath == '\0')
        return false;
    // "--": a source named "-w.m4a" is a file, not an option.
    DecodeWatch watch{observer, context, {}};
    if (!RunPiped({decoder, "-d", "-o", outputPath, "--", sourcePath}, watchDecode, &watch))
        return false;
    if (complete)
        *complete = endsWithCompleteDecode(watch.tail, sourcePath);
    return true;
}

bool RunPiped(const std::vector<std::string>& arguments, DecoderObserver observer, void* context)
{
    // The decoder's output lands here; it is never interpreted, every read overwrites it.
    std::vector<char> buffer(kDecoderOutputSize);
    char* decoderOutput = buffer.data();
    ObserverBinding binding{observer, context};
    const platform::ProcessResult result =
        platform::runProcess(arguments, decoderOutput, buffer.size(),
                             observer ? forwardToObserver : nullptr, &binding);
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
