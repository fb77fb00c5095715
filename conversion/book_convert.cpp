#include "conversion/book_convert.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

#include "conversion/entry_steps.h"
#include "conversion/file_paths.h"
#include "conversion/mp3_tags.h"
#include "conversion/output_checks.h"
#include "conversion/output_names.h"
#include "conversion/stream_encode.h"

namespace {

// The share of the progress the decoding takes: it runs before any part is encoded.
constexpr int32_t kDecodeShare = 30;

// While the decoder runs: its progress is the share of the book in the WAV so far,
// looked at no more than fifty times a second.
struct DecodeWatch {
    DecoderObserver observer = nullptr;  // the caller's, asked first
    void* context = nullptr;
    EntryProgress progress = nullptr;
    std::string wavPath;
    double expectedSeconds = 0;
    std::chrono::steady_clock::time_point lastLook{};
    int32_t percent = 0;
};

int32_t decodedPercent(DecodeWatch& watch)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - watch.lastLook < std::chrono::milliseconds(20))
        return watch.percent;
    watch.lastLook = now;
    WavLayout layout;
    if (ReadDecodedWav(watch.wavPath, layout, true) && layout.blockAlign && layout.sampleRate) {
        const double seconds = static_cast<double>(layout.dataBytes / layout.blockAlign) / layout.sampleRate;
        watch.percent = static_cast<int32_t>(std::min(99.0, 100 * seconds / watch.expectedSeconds));
    }
    return watch.percent;
}

int watchDecoder(int state, const char* output, uint32_t size, void* address)
{
    auto* watch = static_cast<DecodeWatch*>(address);
    int goOn = watch->observer ? watch->observer(state, output, size, watch->context) : 1;
    // State 3: the decoder is quiet; the progress function still hears of it, so that a
    // stop is taken while the decoder prints nothing.
    if ((state == 1 || state == 3) && goOn && watch->progress && watch->expectedSeconds > 0) {
        if (watch->progress(decodedPercent(*watch) * kDecodeShare / 100) == 0)
            goOn = 0;
    }
    return goOn;
}

// Decodes the whole book into `wavPath`: "" when its audio may be encoded, in
// `layout`; else the reason (*stopped for a stop, with no reason).
std::string decodeWhole(const ConvertRequest& request, const PreparedSource& prepared, const std::string& wavPath,
                        WavLayout& layout, bool* stopped)
{
    const std::string programFolder = request.programFolder ? request.programFolder : "";
    DecodeWatch watch;
    watch.observer = request.decoderObserver;
    watch.context = request.observerContext;
    watch.progress = request.progress;
    watch.wavPath = wavPath;
    if (const MediaTrack* track = DecodedTrack(prepared.probe))
        watch.expectedSeconds = track->countedSeconds();
    DecoderRun run;
    if (!DecodeToWav(programFolder, prepared.decodePath.c_str(), wavPath.c_str(), watchDecoder, &watch, &run,
                     request.decoderStallLimit))
        return DecoderStartFailure(programFolder, run);
    if (request.progress && request.progress(0) == 0) {
        *stopped = true;
        return "";
    }
    const bool readable = ReadDecodedWav(wavPath, layout);
    return JudgeDecodedRun(prepared, run, wavPath, readable ? &layout : nullptr);
}

// The book's folder, made when missing; removed again on the way out when it was
// made here and nothing was left in it.
struct BookFolder {
    ~BookFolder()
    {
        if (made)
            rmdir(path.c_str());  // fails, leaving it, when it holds anything
    }
    // "" when the folder is there to write into, else what is wrong.
    std::string make()
    {
        if (mkdir(path.c_str(), 0777) == 0) {
            made = true;
            return "";
        }
        const int error = errno;
        struct stat info {};
        if (stat(path.substr(0, path.size() - 1).c_str(), &info) == 0)
            return S_ISDIR(info.st_mode) ? "" : "a file has its name";
        return strerror(error);
    }
    std::string path;
    bool made = false;
};

// One part's MP3 on its way: its part file and its final path.
struct PartOutput {
    std::unique_ptr<Mp3Part> mp3 = std::make_unique<Mp3Part>();
    std::string path;
};

// Where part `index` of `parts` lies in the progress after the decoding.
int32_t progressAt(const std::vector<BookPart>& parts, size_t index)
{
    if (index >= parts.size())
        return 100;
    const double whole = parts.back().end;
    return kDecodeShare + static_cast<int32_t>((100 - kDecodeShare) * (whole > 0 ? parts[index].start / whole : 0));
}

// What encoding one part gave.
struct PartEncoded {
    std::string reason;  // "" when it is in its part file, checked
    std::string notes;   // about its tags
    bool stopped = false;
    bool kept = false;  // stopped, and its part file holds what was encoded by then
    Loudness loudness;  // of its audio, as StreamEncodeResult's
};

PartEncoded encodePart(const ConvertRequest& request, const EncoderModule& encoder, const PreparedSource& prepared,
                       const std::string& wavPath, const WavLayout& layout, const std::vector<BookPart>& parts,
                       size_t index, PartOutput& output)
{
    PartEncoded outcome;
    const BookPart& part = parts[index];
    const int partError = output.mp3->start(output.path);
    if (partError != 0) {
        outcome.reason = PartStartFailure(output.path, output.mp3->file, partError);
        return outcome;
    }
    StreamEncodeRequest stream = EntryStreamRequest(request, encoder, prepared, wavPath, *output.mp3, output.path);
    stream.rangeStart = part.start;
    // The last part runs to the audio's end, whatever rounding the times had.
    stream.rangeEnd = index + 1 == parts.size() ? -1 : part.end;
    stream.progressFrom = progressAt(parts, index);
    stream.progressTo = progressAt(parts, index + 1);
    if (request.writeTags) {
        Mp3TagExtras extras;
        extras.title = part.title;
        extras.trackNumber = part.number;
        extras.trackCount = part.count;
        extras.replayGain = true;
        extras.albumGain = request.albumGain;
        outcome.notes = RenderMp3Tags(request.sourcePath ? request.sourcePath : "", &stream.head, &extras);
        stream.headGainAt = extras.gainAt;
        stream.headPeakAt = extras.peakAt;
    }
    const StreamEncodeResult encoded = EncodeDecodedWav(stream);
    if (encoded.stopped) {
        outcome.stopped = true;
        outcome.kept = encoded.kept;
        return outcome;
    }
    outcome.loudness = encoded.loudness;
    if (!encoded.converted)
        outcome.reason = encoded.reason;
    else
        outcome.reason = CheckEntryMp3(request, *output.mp3, encoded, layout);
    return outcome;
}

// The path of a part: `folder` + its file name, numbered past the MP3s that other
// entries of the batch write ("01 - Intro (2).mp3", ...).
std::string partPath(const std::string& folder, const std::string& fileName, const std::set<std::string>* batchOutputs)
{
    const std::string path = folder + fileName;
    const auto taken = [&](const std::string& p) { return batchOutputs && batchOutputs->count(NormalPath(p)) > 0; };
    if (!taken(path))
        return path;
    const std::string stem = path.substr(0, path.size() - 4);  // without ".mp3"
    for (int n = 2;; ++n) {
        std::string numbered = stem + " (" + std::to_string(n) + ").mp3";
        if (!taken(numbered))
            return numbered;
    }
}

// Gives every part file its name, in order; the outcome of the whole book.
ConvertResult nameParts(std::vector<PartOutput>& outputs, size_t done, bool stopped)
{
    ConvertResult result = EntryOutcome(stopped ? ConvertOutcome::Stopped : ConvertOutcome::Converted);
    for (size_t k = 0; k < outputs.size(); ++k) {
        PartOutput& output = outputs[k];
        if (!output.mp3->open)
            continue;
        bool kept = true;
        const int ended = output.mp3->end(k < done ? platform::PartEnd::Complete : platform::PartEnd::Stopped, &kept);
        if (ended != 0)
            return EntryFailure(EncoderFailureReason(output.path, ended) +
                                (k > 0 ? "; the chapters before it were written" : ""));
        if (kept)
            result.outputs.push_back(output.path);
    }
    return result;
}

}  // namespace

ConvertResult ConvertBook(const ConvertRequest& request, const EncoderModule& encoder, const PreparedSource& prepared,
                          const std::vector<BookPart>& parts, const std::string& wavPath)
{
    const std::string source = request.sourcePath ? request.sourcePath : "";
    BookFolder folder;
    folder.path = BookFolderFor(request.outputPath ? request.outputPath : "");
    const std::string unmade = folder.make();
    if (!unmade.empty())
        return EntryFailure("Cannot make the folder " + folder.path + " for the chapters of " + NameOf(source) + ": " +
                            unmade);
    std::vector<PartOutput> outputs(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        outputs[k].path = partPath(folder.path, parts[k].fileName, request.batchOutputs);
        if (outputs[k].path.size() > kMaxPathBytes)
            return EntryFailure("The path of " + outputs[k].path + " would be longer than 1,023 bytes");
    }

    WavLayout layout;
    bool stopped = false;
    const std::string undecoded = decodeWhole(request, prepared, wavPath, layout, &stopped);
    if (stopped)
        return EntryOutcome(ConvertOutcome::Stopped);
    if (!undecoded.empty())
        return EntryFailure(undecoded);

    std::string notes;
    std::vector<Loudness> loudness;
    for (size_t k = 0; k < parts.size(); ++k) {
        const PartEncoded encoded = encodePart(request, encoder, prepared, wavPath, layout, parts, k, outputs[k]);
        if (encoded.stopped) {
            if (!request.keepStopped)
                return EntryOutcome(ConvertOutcome::Stopped);
            if (!encoded.kept)
                outputs[k].mp3->end(platform::PartEnd::Failed);
            return nameParts(outputs, k, true);
        }
        if (!encoded.reason.empty())
            return EntryFailure(encoded.reason);
        if (k == 0)
            notes = encoded.notes;  // every part carries the same tags
        loudness.push_back(encoded.loudness);
    }
    ConvertResult result = nameParts(outputs, parts.size(), false);
    if (result.outcome == ConvertOutcome::Converted) {
        result.book = true;
        result.notes = notes;
        if (request.albumGain)
            result.loudness = JoinedLoudness(loudness);
    }
    return result;
}
