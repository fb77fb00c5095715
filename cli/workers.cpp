#include "cli/workers.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>

#include "cli/albums.h"
#include "cli/shown_text.h"
#include "cli/stream_shares.h"
#include "cli/worker_ends.h"
#include "conversion/convert_entry.h"
#include "conversion/mp3_tags.h"
#include "conversion/private_temp.h"
#include "platform/program_path.h"
#include "platform/shared_numbers.h"
#include "platform/worker_process.h"

namespace {

// The file in a worker's temporary folder that holds what its file gives its album.
constexpr const char* kAlbumMemberName = "album-member";

struct WorkerContext {
    const TonekitBinding* binding = nullptr;
    const std::vector<CliJob>* jobs = nullptr;
    int bitrate = 128;
    RunChoices choices;
    std::string wavPath;
    std::string memberPath;  // kAlbumMemberName in the worker's temporary folder
    std::string programFolder;
    int cores = 1;                           // the most encoder streams a file may get
    std::atomic<int>* streamsNow = nullptr;  // the streams its file may use now, set by the parent
};

// The running worker's own reporting state: the encoder's progress function takes
// only the percentage, so it finds the channel here. Set and used only inside a
// worker process, which converts one file at a time.
struct WorkerReport {
    platform::WorkerChannel* channel = nullptr;
    int index = -1;
    int lastPercent = -1;
};
WorkerReport workerReport;

int32_t reportProgress(int32_t percent)
{
    if (percent != workerReport.lastPercent) {
        workerReport.lastPercent = percent;
        platform::writeToParent(workerReport.channel,
                                "P " + std::to_string(workerReport.index) + " " + std::to_string(percent));
    }
    return 1;
}

int workerMain(void* contextAddress, platform::WorkerChannel* channel)
{
    auto* context = static_cast<WorkerContext*>(contextAddress);
    workerReport.channel = channel;
    std::string line;
    while (platform::readFromParent(channel, line)) {
        char* end = nullptr;
        long index = strtol(line.c_str(), &end, 10);
        if (!end || *end != '\0' || index < 0 || static_cast<size_t>(index) >= context->jobs->size())
            return 3;
        const CliJob& job = (*context->jobs)[static_cast<size_t>(index)];
        workerReport.index = static_cast<int>(index);
        workerReport.lastPercent = -1;
        ConvertRequest request;
        request.binding = context->binding;
        request.sourcePath = job.source.c_str();
        request.outputPath = job.output.c_str();
        request.bitrate = context->bitrate;
        request.tempWavPath = context->wavPath.c_str();
        request.programFolder = context->programFolder.c_str();
        request.progress = reportProgress;
        request.writeTags = context->choices.writeTags;
        request.albumGain = context->choices.writeTags && context->choices.albumGain && job.album >= 0;
        request.encoderStreams = context->cores;
        request.streamsNow = context->streamsNow;
        if (context->choices.split) {
            request.splitChapters = true;
            request.split = *context->choices.split;
        }
        ConvertResult result = ConvertEntry(request);
        // Without its member the parent notes that the file's album frames stay placeholders.
        if (result.outcome == ConvertOutcome::Converted && request.albumGain &&
            SaveAlbumMember(context->memberPath, {result.loudness, result.outputs}).empty() &&
            !platform::writeToParent(channel, "A " + std::to_string(index)))
            return 4;
        const bool split = result.outputs.size() != 1 || result.outputs[0] != job.output;
        if (result.outcome == ConvertOutcome::Converted && split &&
            !platform::writeToParent(channel,
                                     "S " + std::to_string(index) + " " + std::to_string(result.outputs.size())))
            return 4;
        if (result.outcome == ConvertOutcome::Converted && !result.notes.empty() &&
            !platform::writeToParent(channel, "N " + std::to_string(index) + " " + EscapedControls(result.notes)))
            return 4;
        std::string report = result.outcome == ConvertOutcome::Converted
                                 ? "C " + std::to_string(index)
                                 : "F " + std::to_string(index) + " " +
                                       EscapedControls(result.reason.empty() ? "stopped" : result.reason);
        if (!platform::writeToParent(channel, report))
            return 4;
    }
    return 0;
}

struct Slot {
    platform::Worker* worker = nullptr;
    PrivateTemp temp;
    int job = -1;              // the job it converts, -1 when idle
    long handedOut = -1;       // when its job was handed out (a count), -1 when idle
    std::string outputBefore;  // OutputIdentity of the job's output when it was handed out
};

}  // namespace

RunSummary RunJobs(const TonekitBinding& binding, const std::vector<CliJob>& jobs, int bitrate, int workerCount,
                   ProgressDisplay& display, const RunChoices& choices)
{
    RunSummary summary;
    Albums albums(jobs);
    std::vector<int> pending;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const CliJob& job = jobs[i];
        if (!job.failure.empty()) {
            ++summary.failed;
            ReportFinished(display, -1, job.weight, job.source, job.output, job.failure);
        } else if (job.skipped) {
            ++summary.skipped;
            ReportSkipped(display, job.source, job.existing.empty() ? job.output : job.existing);
        } else {
            pending.push_back(static_cast<int>(i));
        }
    }
    if (pending.empty())
        return summary;
    if (workerCount < 1)
        workerCount = 1;
    // Processors to fill: when fewer files are left than this, a file gets several
    // encoder streams (cli/stream_shares.h).
    const int cores = workerCount;
    if (static_cast<size_t>(workerCount) > pending.size())
        workerCount = static_cast<int>(pending.size());

    platform::StopSignals* signals = platform::catchStopSignals(platform::BrokenPipes::Ignore);
    if (!signals) {
        summary.setupError = "Cannot take over the stop signals";
        return summary;
    }
    // Each worker's allowance of encoder streams, which its file reads while it
    // converts: shared memory, made before the first worker is forked.
    std::string sharingError;
    platform::SharedNumbers* allowances =
        platform::createSharedNumbers(static_cast<size_t>(workerCount), &sharingError);
    if (!allowances) {
        platform::releaseStopSignals(signals);
        summary.setupError = sharingError;
        return summary;
    }
    std::vector<Slot> slots(static_cast<size_t>(workerCount));
    size_t next = 0;
    long handOuts = 0;
    // Written before a job is sent, so that its file starts with its share.
    auto shareStreams = [&]() {
        std::vector<long> handedOut;
        for (const Slot& slot : slots)
            handedOut.push_back(slot.job >= 0 ? slot.handedOut : -1);
        std::vector<int> shares = ShareStreams(cores, handedOut, pending.size() - next);
        for (size_t i = 0; i < slots.size(); ++i)
            platform::sharedNumber(allowances, i)->store(shares[i]);
    };
    auto handOut = [&](Slot& slot) {
        if (next >= pending.size()) {
            platform::finishWorker(slot.worker);
            slot.worker = nullptr;
            slot.job = -1;
            shareStreams();  // its processor goes to the files still converting
            return;
        }
        slot.job = pending[next++];
        slot.handedOut = handOuts++;
        slot.outputBefore = OutputIdentity(jobs[static_cast<size_t>(slot.job)].output);
        shareStreams();
        if (!platform::sendToWorker(slot.worker, std::to_string(slot.job))) {
            // The worker is gone; its job is taken up below as an unexpected end.
        }
    };
    const std::string programFolder = platform::executableFolder();
    auto startSlot = [&](Slot& slot, std::string& error) {
        WorkerContext context;
        if (slot.temp.folder.empty() && !CreatePrivateTemp(slot.temp, &error))
            return false;
        context.binding = &binding;
        context.jobs = &jobs;
        context.bitrate = bitrate;
        context.choices = choices;
        context.wavPath = slot.temp.wavPath;
        context.memberPath = slot.temp.folder + kAlbumMemberName;
        context.programFolder = programFolder;
        context.cores = cores;
        context.streamsNow = platform::sharedNumber(allowances, static_cast<size_t>(&slot - slots.data()));
        // The child gets its own copy of the context at the fork.
        slot.worker = platform::startWorker(workerMain, &context, &error);
        return slot.worker != nullptr;
    };
    // What a split book became, by job: "<folder>/ (N MP3s)"; "" for one MP3.
    std::vector<std::string> splitInto(jobs.size());
    auto finishJob = [&](Slot& slot, bool converted, const std::string& reason) {
        const CliJob& job = jobs[static_cast<size_t>(slot.job)];
        if (converted)
            ++summary.converted;
        else
            ++summary.failed;
        const std::string& shown = splitInto[static_cast<size_t>(slot.job)];
        ReportFinished(display, static_cast<int>(&slot - slots.data()), job.weight, job.source,
                       converted && !shown.empty() ? shown : job.output, reason);
        albums.ended(slot.job, converted, display);
    };
    // A worker that ended without reporting its file (it died, or was stopped): the MP3
    // it was writing is a part file beside the output, whose name holds only finished
    // files, so a file from before the run stays; the part files go, and a tagged copy
    // it was writing too. `renamed`: an MP3 took the output's name after all. Returns
    // the part files removed.
    auto settleUnreported = [&](const Slot& slot, bool& renamed) {
        const std::string& output = jobs[static_cast<size_t>(slot.job)].output;
        const int removed = RemoveUnfinishedParts(output);
        remove(Mp3TagsTemporaryPath(output).c_str());
        const std::string now = OutputIdentity(output);
        renamed = !now.empty() && now != slot.outputBefore;
        return removed;
    };
    // Every file is reported, also when no worker is left to convert it.
    auto failRest = [&](const std::string& startError) {
        for (; next < pending.size(); ++next) {
            const CliJob& job = jobs[static_cast<size_t>(pending[next])];
            ++summary.failed;
            ReportFinished(display, -1, job.weight, job.source, job.output, NotConvertedReason(startError));
            albums.ended(pending[next], false, display);
        }
    };
    std::string startError;
    int started = 0;
    for (Slot& slot : slots) {
        std::string error;
        if (!startSlot(slot, error)) {
            startError = error;
            break;
        }
        ++started;
    }
    if (started == 0) {
        summary.setupError = startError;
        failRest(startError);
    } else if (!startError.empty()) {
        // The files are not lost for want of a worker: those that started share them.
        ClearProgress(display);
        fprintf(stderr,
                "brisktune-cli: converting %d file%s at a time instead of %d: %s; give a lower -j to avoid this\n",
                started, started == 1 ? "" : "s", workerCount, startError.c_str());
        fflush(stderr);
    }
    for (Slot& slot : slots)
        if (slot.worker)
            handOut(slot);

    for (;;) {
        std::vector<platform::Worker*> live;
        for (Slot& slot : slots)
            if (slot.worker)
                live.push_back(slot.worker);
        if (live.empty())
            break;
        // Lines sent before a stop signal still count: a file reported converted keeps
        // its MP3 instead of being taken for unfinished below.
        int signal = platform::waitForWorkers(live, signals, 100);
        for (Slot& slot : slots) {
            if (!slot.worker)
                continue;
            std::vector<std::string> lines;
            bool open = platform::takeWorkerLines(slot.worker, lines);
            for (const std::string& line : lines) {
                if (line.size() < 3 || slot.job < 0)
                    continue;
                char kind = line[0];
                char* end = nullptr;
                long index = strtol(line.c_str() + 2, &end, 10);
                if (index != slot.job)
                    continue;
                const CliJob& job = jobs[static_cast<size_t>(index)];
                const char* text = *end == ' ' ? end + 1 : end;  // after "<kind> <index> "
                if (kind == 'P') {
                    ReportRunning(display, static_cast<int>(&slot - slots.data()), job.weight, atoi(end));
                } else if (kind == 'N') {
                    ReportNote(display, job.source, text);
                } else if (kind == 'S') {
                    splitInto[static_cast<size_t>(index)] = BookFolderFor(job.output) + " (" + text + " MP3s)";
                } else if (kind == 'A') {
                    const std::string memberPath = slot.temp.folder + kAlbumMemberName;
                    AlbumMember member;
                    if (LoadAlbumMember(memberPath, &member))
                        albums.take(slot.job, std::move(member));
                    remove(memberPath.c_str());
                } else if (kind == 'C' || kind == 'F') {
                    finishJob(slot, kind == 'C', kind == 'C' ? "" : text);
                    if (signal) {
                        slot.job = -1;  // stopping: nothing new is handed out
                        continue;
                    }
                    handOut(slot);
                    if (!slot.worker)
                        break;
                }
            }
            if (slot.worker && !open && !signal) {
                // The worker ended without reporting its file: its part file goes (an
                // older MP3 of that name was never touched), and a new worker takes the
                // rest. Each such end costs a file, so this cannot go round for ever.
                int code = platform::reapEndedWorker(slot.worker);
                slot.worker = nullptr;
                if (slot.job >= 0) {
                    bool renamed = false;
                    settleUnreported(slot, renamed);
                    finishJob(slot, renamed, renamed ? "" : WorkerEndReason(code));
                }
                slot.job = -1;
                std::string error;
                if (next < pending.size()) {
                    if (startSlot(slot, error))
                        handOut(slot);
                    else if (std::none_of(slots.begin(), slots.end(), [](const Slot& s) { return s.worker; }))
                        failRest(error);
                }
                if (slot.job < 0)
                    shareStreams();
            }
        }
        if (signal) {
            summary.stopSignal = signal;
            break;
        }
        DrawProgress(display);
    }

    if (summary.stopSignal || !summary.setupError.empty()) {
        for (Slot& slot : slots) {
            if (!slot.worker)
                continue;
            platform::stopWorker(slot.worker);
            slot.worker = nullptr;
            if (slot.job < 0)
                continue;
            bool renamed = false;
            summary.removedUnfinished += settleUnreported(slot, renamed);
            // Finished and renamed into place just before the stop: converted after all.
            if (renamed)
                finishJob(slot, true, "");
            slot.job = -1;
        }
    }
    albums.endAll(display);
    for (Slot& slot : slots)
        RemovePrivateTemp(slot.temp);
    platform::releaseSharedNumbers(allowances);
    platform::releaseStopSignals(signals);
    ClearProgress(display);
    return summary;
}
