#include "conversion/convert_entry.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <system_error>

#include "conversion/file_paths.h"
#include "conversion/mp3_tags.h"
#include "conversion/output_checks.h"
#include "conversion/source_preparation.h"
#include "conversion/stream_encode.h"
#include "platform/shared_library.h"

namespace {

// Block size for loading the decoded samples.
constexpr int32_t kLoadBlockBytes = 65536;

constexpr const char* kEncoderModuleName = "lame_enc.so";

bool exists(const std::string& path)
{
    std::error_code code;
    return std::filesystem::exists(std::filesystem::symlink_status(path, code));
}

void removeFile(const std::string& path)
{
    if (!path.empty())
        remove(path.c_str());
}

ConvertResult failure(std::string reason)
{
    ConvertResult result;
    result.outcome = ConvertOutcome::Failed;
    result.reason = std::move(reason);
    return result;
}

ConvertResult outcome(ConvertOutcome kind)
{
    ConvertResult result;
    result.outcome = kind;
    return result;
}

// "" when the encoder module beside the host loads, else why not. Checked before
// decoding: without it every file would be decoded for nothing, and the encoder would
// only say that the module is missing. Loading it again costs nothing, since
// tonekit.so holds it already when it is usable.
std::string checkEncoderModule(const std::string& hostFolder)
{
    const std::string path = hostFolder + kEncoderModuleName;
    if (!exists(path))
        return std::string(kEncoderModuleName) + " is missing from " + hostFolder;
    std::string error;
    platform::SharedLibrary* module = platform::openLibrary(path.c_str(), &error);
    if (!module)
        return std::string(kEncoderModuleName) + " in " + hostFolder + " cannot be loaded (" + error +
               "); reinstall Brisktune, and check that the LAME library (libmp3lame0) is installed";
    platform::closeLibrary(module);
    return "";
}

// What the progress function answers now: false once a stop was asked for.
bool goesOn(EntryProgress progress)
{
    return !progress || progress(0) != 0;
}

// While the decoder runs, brisktune-cli's encoder already reads what it has written:
// its share of the source's length (as the probe gave it) is the progress until the
// decoder has ended and the decoded length is known. Wraps the caller's observer.
struct DecodeWatch {
    DecoderObserver observer = nullptr;  // the caller's, asked first
    void* context = nullptr;
    StreamEncode* encode = nullptr;  // null (the window's one-stream way): the caller's observer alone
    double expectedSeconds = 0;
    EntryProgress progress = nullptr;
};

int watchDecoder(int state, const char* output, uint32_t size, void* address)
{
    auto* watch = static_cast<DecodeWatch*>(address);
    int goOn = watch->observer ? watch->observer(state, output, size, watch->context) : 1;
    if (state == 1 && goOn && watch->encode && watch->progress && watch->expectedSeconds > 0) {
        if (watch->progress(StreamEncodePercent(watch->encode, watch->expectedSeconds)) == 0)
            goOn = 0;
    }
    return goOn;
}

// The encode step of brisktune-cli's engine, begun before the decoder so that it
// encodes what the decoder has written while it goes on; after the decoder, the same
// checks of the decoded audio as below, then the rest of the encoding.
ConvertResult finishInRanges(StreamEncode* encode, const PreparedSource& prepared, const DecoderRun& run,
                             const std::string& wav, const DecodedWav& layout, const ConvertRequest& request)
{
    const double seconds = static_cast<double>(layout.dataBytes) /
                           (static_cast<double>(layout.format.nBlockAlign) * layout.format.nSamplesPerSec);
    std::string problem = JudgeDecodedRun(prepared, run, wav, seconds);
    if (!problem.empty()) {
        AbandonStreamEncode(encode);
        removeFile(wav);
        return failure(problem);
    }
    StreamEncodeResult encoded = FinishStreamEncode(encode, layout);
    removeFile(wav);
    if (encoded.stopped)
        return outcome(ConvertOutcome::Stopped);
    if (!encoded.converted)
        return failure(encoded.reason);
    ConvertResult converted = outcome(ConvertOutcome::Converted);
    if (request.writeTags)
        converted.notes = WriteMp3Tags(request.sourcePath, request.outputPath);
    return converted;
}

}  // namespace

ConvertResult ConvertEntry(const ConvertRequest& request)
{
    const TonekitBinding* binding = request.binding;
    if (!binding || !binding->OpenWAV || !binding->ReadWAV || !binding->CloseWAV || !binding->RAM2MP3)
        return failure("tonekit.so is missing or corrupted");
    std::string source = request.sourcePath ? request.sourcePath : "";
    std::string output = request.outputPath ? request.outputPath : "";
    std::string wav = request.tempWavPath ? request.tempWavPath : "";
    if (output.empty() || output.size() > 1023)
        return failure("The output path for " + source + " is too long");
    if (wav.empty())
        return failure("No temporary folder for decoding " + source);

    // A WAV from an earlier entry must never be encoded under this entry's name.
    removeFile(wav);

    if (source.empty() || !exists(source))
        return failure("No such file");
    if (source.size() > 1023)
        return failure("The path of " + source + " is longer than 1,023 bytes");
    // A FIFO or device would hang the decoder or feed it without end.
    if (!IsRegularSource(source))
        return failure(kNotRegularFile);
    std::string unwritable = WriteProblem(output);
    if (!unwritable.empty())
        return failure("Cannot write " + output + ": " + unwritable);
    const std::string programFolder = request.programFolder ? request.programFolder : "";
    if (!DecoderPresent(programFolder))
        return failure("The decoder (faad) is missing from " + programFolder);
    std::string unusableEncoder = checkEncoderModule(request.encoderFolder ? request.encoderFolder : programFolder);
    if (!unusableEncoder.empty())
        return failure(unusableEncoder);

    // What the source holds decides what the decoder is given (a copy of its AAC track
    // when faad cannot read the file itself); the copy goes with `prepared`.
    PreparedSource prepared;
    std::string refusal = PrepareSource(source, wav, prepared);
    if (!refusal.empty())
        return failure(refusal);
    StreamEncode* encode = nullptr;
    if (request.encoderStreams > 0) {
        StreamEncodeRequest streamRequest;
        streamRequest.binding = binding;
        streamRequest.wavPath = wav;
        streamRequest.outputPath = output;
        streamRequest.encoderFolder = request.encoderFolder ? request.encoderFolder : programFolder;
        streamRequest.scratchPrefix = wav;
        streamRequest.bitrate = static_cast<uint32_t>(request.bitrate);
        streamRequest.streams = request.encoderStreams;
        streamRequest.streamsNow = request.streamsNow;
        streamRequest.progress = request.progress;
        std::string error;
        encode = StartStreamEncode(streamRequest, &error);
        if (!encode)
            return failure(error);
    }

    DecodeWatch watch;
    watch.observer = request.decoderObserver;
    watch.context = request.observerContext;
    watch.encode = encode;
    watch.progress = request.progress;
    if (const MediaTrack* track = DecodedTrack(prepared.probe))
        watch.expectedSeconds = track->countedSeconds();
    DecoderRun run;
    if (!DecodeToWav(programFolder, prepared.decodePath.c_str(), wav.c_str(), watchDecoder, &watch, &run)) {
        AbandonStreamEncode(encode);
        removeFile(wav);
        return failure("The decoder (faad) in " + programFolder + " could not be started" +
                       (run.startError ? std::string(": ") + strerror(run.startError) : std::string()) +
                       "; check that it is there and may be run");
    }
    if (!goesOn(request.progress)) {
        AbandonStreamEncode(encode);
        removeFile(wav);
        return outcome(ConvertOutcome::Stopped);
    }

    if (encode) {
        DecodedWav layout;
        if (ReadDecodedWav(wav, layout) && layout.dataBytes > 0)
            return finishInRanges(encode, prepared, run, wav, layout, request);
        // A WAV the streaming encoder does not take (no audio, or a layout it cannot mix
        // down) goes the one-stream way, which says what is wrong.
        AbandonStreamEncode(encode);
    }

    // A WAV file holds at most 4 GiB of samples; past that the reader would refuse it
    // as if it were no audio at all.
    std::error_code sizeError;
    const std::uintmax_t wavBytes = std::filesystem::file_size(wav, sizeError);
    if (!sizeError && wavBytes > 0xFFFFFFFFu) {
        removeFile(wav);
        return failure(NameOf(source) + " is too long to convert: its decoded audio is over 4 GiB (about 6 hours " +
                       "45 minutes of 44.1 kHz stereo)");
    }

    // Judged by its length against the source's own, and mixed down to stereo.
    std::string unfinished = FinishDecodedWav(prepared, run, wav);
    if (!unfinished.empty()) {
        removeFile(wav);
        return failure(unfinished);
    }

    std::string undecodable =
        NameOf(source) + " could not be decoded: it is not an AAC, M4A or MP4 file, or it is damaged";
    WAVHandle* handle = binding->OpenWAV(wav.c_str(), 0, kLoadBlockBytes);
    if (!handle) {
        removeFile(wav);
        return failure(undecodable);
    }
    uint32_t dataSize = handle->dataSize;
    WAVEFORMATEX format = handle->format;
    uint8_t* samples = dataSize ? static_cast<uint8_t*>(malloc(dataSize)) : nullptr;
    if (dataSize && !samples) {
        binding->CloseWAV(handle);
        removeFile(wav);
        return failure("Not enough memory to load the decoded audio of " + NameOf(source) + " (" +
                       std::to_string(dataSize / (1024 * 1024) + 1) + " MB)");
    }
    uint32_t loaded = 0;
    if (samples) {
        for (int32_t count; (count = binding->ReadWAV(handle)) > 0;) {
            // The reader never hands out more than the declared size; stay inside the
            // buffer all the same.
            uint32_t take = static_cast<uint32_t>(count);
            if (take > dataSize - loaded)
                take = dataSize - loaded;
            memcpy(samples + loaded, handle->buffer, take);
            loaded += take;
            if (loaded == dataSize)
                break;
        }
    }
    binding->CloseWAV(handle);
    removeFile(wav);
    if (loaded == 0) {
        free(samples);
        return failure(undecodable);
    }
    AudioBuffer input;
    input.data = samples;
    input.size = loaded;  // what was loaded, not what the header claimed
    input.frameBytes = format.nBlockAlign;
    // The WAV's own rate, width and channels describe the samples.
    int32_t written = binding->RAM2MP3(&input, 1.0, &format, static_cast<uint32_t>(request.bitrate), 0, output.c_str(),
                                       request.progress);
    const int writeError = errno;
    free(samples);
    // The encoder leaves nothing of a failed file and never touches an older one.
    if (!written)
        return failure(EncoderFailureReason(output, writeError));
    if (!goesOn(request.progress))
        return outcome(ConvertOutcome::Stopped);
    ConvertResult converted = outcome(ConvertOutcome::Converted);
    // The last step, on the complete MP3: tags never fail the entry, they only add notes.
    if (request.writeTags)
        converted.notes = WriteMp3Tags(source, output);
    return converted;
}
