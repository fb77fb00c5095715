#include "conversion/convert_entry.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "conversion/book_convert.h"
#include "conversion/book_parts.h"
#include "conversion/encoder_module.h"
#include "conversion/entry_steps.h"
#include "conversion/file_paths.h"
#include "conversion/mp3_tags.h"
#include "conversion/output_checks.h"
#include "conversion/source_preparation.h"
#include "conversion/stream_encode.h"

namespace {

bool exists(const std::string& path)
{
    std::error_code code;
    return std::filesystem::exists(std::filesystem::symlink_status(path, code));
}

// The temporary WAV: removed before decoding (a stale one must never be encoded under
// this entry's name) and when the entry is done, whatever happened.
struct ScratchWav {
    explicit ScratchWav(std::string file) : path(std::move(file)) { remove(path.c_str()); }
    ~ScratchWav() { remove(path.c_str()); }
    ScratchWav(const ScratchWav&) = delete;
    ScratchWav& operator=(const ScratchWav&) = delete;
    std::string path;
};

// The encoder module, bound for this entry alone.
struct BoundEncoder {
    ~BoundEncoder() { CloseEncoderModule(module); }
    EncoderModule module;
};

// What the progress function answers now: false once a stop was asked for.
bool goesOn(EntryProgress progress)
{
    return !progress || progress(0) != 0;
}

// While the decoder runs, the encoder already reads what it has written: its share of
// the source's length (as the probe gave it) is the progress until the decoder has
// ended and the decoded length is known. Wraps the caller's observer.
struct DecodeWatch {
    DecoderObserver observer = nullptr;  // the caller's, asked first
    void* context = nullptr;
    StreamEncode* encode = nullptr;
    double expectedSeconds = 0;
    EntryProgress progress = nullptr;
};

int watchDecoder(int state, const char* output, uint32_t size, void* address)
{
    auto* watch = static_cast<DecodeWatch*>(address);
    int goOn = watch->observer ? watch->observer(state, output, size, watch->context) : 1;
    // State 3: the decoder is quiet; the progress function still hears of it, so that a
    // stop is taken while the decoder prints nothing.
    if ((state == 1 || state == 3) && goOn && watch->progress && watch->expectedSeconds > 0) {
        if (watch->progress(StreamEncodePercent(watch->encode, watch->expectedSeconds)) == 0)
            goOn = 0;
    }
    return goOn;
}

// The length of the source's audio, as its container states it.
double audioSeconds(const PreparedSource& prepared)
{
    const MediaTrack* track = DecodedTrack(prepared.probe);
    return StatedSeconds(prepared.timing, track ? track->countedSeconds() : 0);
}

// The checks that need nothing decoded: "" when the entry may go on.
std::string checkEntry(const ConvertRequest& request, const std::string& source, const std::string& output)
{
    if (!exists(source))
        return "No such file";
    if (source.size() > 1023)
        return "The path of " + source + " is longer than 1,023 bytes";
    // A FIFO or device would hang the decoder or feed it without end.
    if (!IsRegularSource(source))
        return kNotRegularFile;
    const std::string unwritable = WriteProblem(output);
    if (!unwritable.empty())
        return "Cannot write " + output + ": " + unwritable;
    const std::string programFolder = request.programFolder ? request.programFolder : "";
    if (!DecoderPresent(programFolder))
        return "The decoder (faad) is missing from " + programFolder;
    return "";
}

// Decodes the prepared source while `encode` follows, and judges the decoded audio.
// "" when it may be encoded to the end, in `layout`; else the reason (*stopped for a
// stop, with no reason).
std::string decodeFollowed(const ConvertRequest& request, const PreparedSource& prepared, const std::string& wav,
                           StreamEncode* encode, WavLayout& layout, bool* stopped)
{
    const std::string programFolder = request.programFolder ? request.programFolder : "";
    DecodeWatch watch;
    watch.observer = request.decoderObserver;
    watch.context = request.observerContext;
    watch.encode = encode;
    watch.progress = request.progress;
    if (const MediaTrack* track = DecodedTrack(prepared.probe))
        watch.expectedSeconds = track->countedSeconds();
    DecoderRun run;
    if (!DecodeToWav(programFolder, prepared.decodePath.c_str(), wav.c_str(), watchDecoder, &watch, &run,
                     request.decoderStallLimit))
        return DecoderStartFailure(programFolder, run);
    if (!goesOn(request.progress)) {
        *stopped = true;
        return "";
    }
    const bool readable = ReadDecodedWav(wav, layout);
    return JudgeDecodedRun(prepared, run, wav, readable ? &layout : nullptr);
}

}  // namespace

ConvertResult ConvertEntry(const ConvertRequest& request)
{
    if (!request.binding || !request.binding->ResampleAudioBuffer)
        return EntryFailure("tonekit.so is missing or corrupted");
    const std::string source = request.sourcePath ? request.sourcePath : "";
    const std::string output = request.outputPath ? request.outputPath : "";
    if (output.empty() || output.size() > 1023)
        return EntryFailure("The output path for " + source + " is too long");
    if (!request.tempWavPath || !*request.tempWavPath)
        return EntryFailure("No temporary folder for decoding " + source);
    ScratchWav wav(request.tempWavPath);
    const std::string problem = checkEntry(request, source, output);
    if (!problem.empty())
        return EntryFailure(problem);
    const std::string programFolder = request.programFolder ? request.programFolder : "";
    BoundEncoder encoder;
    std::string error;
    if (!OpenEncoderModule(encoder.module, request.encoderFolder ? request.encoderFolder : programFolder, &error))
        return EntryFailure(error);

    // What the source holds decides what the decoder is given (a copy of its AAC track)
    // and where its audio lies; the copy goes with `prepared`.
    PreparedSource prepared;
    const std::string refusal = PrepareSource(source, wav.path, prepared);
    if (!refusal.empty())
        return EntryFailure(refusal);

    if (request.splitChapters && !prepared.probe.chapters.empty()) {
        const std::vector<BookPart> parts =
            PlanBookParts(prepared.probe.chapters, audioSeconds(prepared), request.split);
        if (!parts.empty())
            return ConvertBook(request, encoder.module, prepared, parts, wav.path);
    }

    Mp3Part part;
    const int partError = part.start(output);
    if (partError != 0)
        return EntryFailure(PartStartFailure(output, part.file, partError));
    StreamEncodeRequest stream = EntryStreamRequest(request, encoder.module, prepared, wav.path, part, output);
    std::string notes;
    if (request.writeTags) {
        Mp3TagExtras extras;
        extras.chapters = Mp3ChaptersOf(prepared.probe.chapters, audioSeconds(prepared));
        extras.replayGain = true;
        extras.albumGain = request.albumGain;
        notes = RenderMp3Tags(source, &stream.head, &extras);
        stream.headGainAt = extras.gainAt;
        stream.headPeakAt = extras.peakAt;
    }
    StreamEncode* encode = StartStreamEncode(stream, &error);
    if (!encode)
        return EntryFailure(error);

    WavLayout layout;
    bool stopped = false;
    const std::string undecoded = decodeFollowed(request, prepared, wav.path, encode, layout, &stopped);
    // A stop while the decoder ran keeps, when asked to, what was encoded by then: the
    // WAV's header says nothing yet, its size does.
    if (stopped && !(request.keepStopped && ReadDecodedWav(wav.path, layout, true))) {
        AbandonStreamEncode(encode);
        return EntryOutcome(ConvertOutcome::Stopped);
    }
    if (!undecoded.empty()) {
        AbandonStreamEncode(encode);
        return EntryFailure(undecoded);
    }
    const StreamEncodeResult encoded = FinishStreamEncode(encode, layout, stopped);
    if (encoded.stopped) {
        if (encoded.kept)
            part.end(platform::PartEnd::Stopped);
        return EntryOutcome(ConvertOutcome::Stopped);
    }
    if (!encoded.converted) {
        // A part file that is gone (its folder removed, say) explains any failure to write.
        const bool gone = !exists(part.file.path);
        return EntryFailure(gone ? EncoderFailureReason(output, ENOENT) : encoded.reason);
    }

    const std::string unsound = CheckEntryMp3(request, part, encoded, layout);
    if (!unsound.empty())
        return EntryFailure(unsound);
    std::string named;
    bool skipped = false;
    const int ended = NameEntryMp3(request, part, output, &named, &skipped);
    if (ended != 0)
        return EntryFailure(EncoderFailureReason(output, ended));
    if (skipped)
        return EntryOutcome(ConvertOutcome::Skipped);
    ConvertResult converted = EntryOutcome(ConvertOutcome::Converted);
    converted.notes = notes;
    converted.outputs.push_back(named);
    if (request.albumGain)
        converted.loudness = encoded.loudness;
    return converted;
}
