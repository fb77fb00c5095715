#include "cli/workers.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "conversion/convert_entry.h"
#include "conversion/private_temp.h"
#include "platform/program_path.h"
#include "platform/worker_process.h"

namespace {

struct WorkerContext {
    const TonekitBinding* binding = nullptr;
    const std::vector<CliJob>* jobs = nullptr;
    int bitrate = 128;
    std::string wavPath;
    std::string programFolder;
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

int32_t reportProgress(int32_t percent) {
    if (percent != workerReport.lastPercent) {
        workerReport.lastPercent = percent;
        platform::writeToParent(workerReport.channel,
                                "P " + std::to_string(workerReport.index) + " " + std::to_string(percent));
    }
    return 1;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

int workerMain(void* contextAddress, platform::WorkerChannel* channel) {
    auto* context = static_cast<WorkerContext*>(contextAddress);
    workerReport.channel = channel;
    std::string line;
    while (platform::readFromParent(channel, line)) {
        char* end = nullptr;
        long index = strtol(line.c_str(), &end, 10);
        // "<index> <streams>": the encoder streams this file may use at once.
        long streams = 1;
        if (end && *end == ' ') streams = strtol(end + 1, &end, 10);
        if (!end || *end != '\0' || index < 0 || static_cast<size_t>(index) >= context->jobs->size() || streams < 1 ||
            streams > 256)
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
        request.encoderStreams = static_cast<int>(streams);
        ConvertResult result = ConvertEntry(request);
        std::string report = result.outcome == ConvertOutcome::Converted
                                 ? "C " + std::to_string(index)
                                 : "F " + std::to_string(index) + " " +
                                       oneLine(result.reason.empty() ? "stopped" : result.reason);
        if (!platform::writeToParent(channel, report)) return 4;
    }
    return 0;
}

struct Slot {
    platform::Worker* worker = nullptr;
    PrivateTemp temp;
    int job = -1;  // the job it converts, -1 when idle
    int streams = 0;  // the encoder streams its job may use
    int pid = -1;     // the worker's process id, which names its part files
};

// Removes the part files ".<name>.<pid>.<n>.part" that a worker ended by force left
// beside `output`.
void removePartFiles(const std::string& output, int pid) {
    size_t slash = output.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : output.substr(0, slash + 1);
    std::string prefix = "." + (slash == std::string::npos ? output : output.substr(slash + 1)) + "." +
                         std::to_string(pid) + ".";
    std::error_code code;
    for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        std::string name = it->path().filename().string();
        if (name.size() > prefix.size() + 5 && name.rfind(prefix, 0) == 0 &&
            name.compare(name.size() - 5, 5, ".part") == 0) {
            std::error_code removeCode;
            std::filesystem::remove(it->path(), removeCode);
        }
    }
}

}  // namespace

RunSummary RunJobs(const TonekitBinding& binding, std::vector<CliJob>& jobs, int bitrate, int workerCount,
                   ProgressDisplay& display) {
    RunSummary summary;
    std::vector<int> pending;
    for (size_t i = 0; i < jobs.size(); ++i) {
        CliJob& job = jobs[i];
        if (!job.failure.empty()) {
            job.finished = true;
            ++summary.failed;
            ReportFinished(display, -1, job.weight, job.source, job.output, job.failure);
        } else if (job.skipped) {
            job.finished = true;
            ++summary.skipped;
            ReportSkipped(display, job.source, job.output);
        } else {
            pending.push_back(static_cast<int>(i));
        }
    }
    if (pending.empty()) return summary;
    if (workerCount < 1) workerCount = 1;
    // Cores to fill: when fewer files are left than this, a file gets several encoder
    // streams.
    const int cores = workerCount;
    if (static_cast<size_t>(workerCount) > pending.size()) workerCount = static_cast<int>(pending.size());

    platform::StopSignals* signals = platform::catchStopSignals();
    if (!signals) {
        summary.setupError = "Cannot take over the stop signals";
        return summary;
    }
    std::vector<Slot> slots(static_cast<size_t>(workerCount));
    size_t next = 0;
    auto handOut = [&](Slot& slot) {
        if (next >= pending.size()) {
            platform::finishWorker(slot.worker);
            slot.worker = nullptr;
            slot.job = -1;
            slot.streams = 0;
            return;
        }
        slot.job = pending[next++];
        int inUse = 0;
        for (const Slot& other : slots)
            if (&other != &slot && other.job >= 0) inUse += other.streams;
        int spare = cores - inUse - static_cast<int>(pending.size() - next) - 1;
        slot.streams = 1 + (spare > 0 ? spare : 0);
        if (!platform::sendToWorker(slot.worker, std::to_string(slot.job) + " " + std::to_string(slot.streams))) {
            // The worker is gone; its job is taken up below as an unexpected end.
        }
    };
    std::string startError;
    int started = 0;
    for (Slot& slot : slots) {
        std::string error;
        WorkerContext context;
        if (!CreatePrivateTemp(slot.temp, &error)) {
            startError = error;
            break;
        }
        context.binding = &binding;
        context.jobs = &jobs;
        context.bitrate = bitrate;
        context.wavPath = slot.temp.wavPath;
        context.programFolder = platform::executableFolder();
        // The child gets its own copy of the context at the fork.
        slot.worker = platform::startWorker(workerMain, &context, &error);
        if (!slot.worker) {
            startError = error;
            break;
        }
        slot.pid = platform::workerProcessId(slot.worker);
        ++started;
    }
    if (started == 0) {
        summary.setupError = startError;
        pending.clear();
    } else if (!startError.empty()) {
        // The files are not lost for want of a worker: those that started share them.
        ClearProgress(display);
        fprintf(stderr,
                "brisktune-cli: converting %d file%s at a time instead of %d: %s; give a lower -j to avoid this\n",
                started, started == 1 ? "" : "s", workerCount, startError.c_str());
        fflush(stderr);
    }
    for (Slot& slot : slots)
        if (slot.worker) handOut(slot);

    auto finishJob = [&](Slot& slot, bool converted, const std::string& reason) {
        CliJob& job = jobs[static_cast<size_t>(slot.job)];
        job.finished = true;
        job.converted = converted;
        if (converted) ++summary.converted;
        else ++summary.failed;
        ReportFinished(display, static_cast<int>(&slot - slots.data()), job.weight, job.source, job.output,
                       reason);
    };

    for (;;) {
        std::vector<platform::Worker*> live;
        for (Slot& slot : slots)
            if (slot.worker) live.push_back(slot.worker);
        if (live.empty()) break;
        // Lines sent before a stop signal still count: a file reported converted keeps
        // its MP3 instead of being taken for unfinished below.
        int signal = platform::waitForWorkers(live, signals, 100);
        for (Slot& slot : slots) {
            if (!slot.worker) continue;
            std::vector<std::string> lines;
            bool open = platform::takeWorkerLines(slot.worker, lines);
            for (const std::string& line : lines) {
                if (line.size() < 3 || slot.job < 0) continue;
                char kind = line[0];
                char* end = nullptr;
                long index = strtol(line.c_str() + 2, &end, 10);
                if (index != slot.job) continue;
                if (kind == 'P') {
                    jobs[static_cast<size_t>(index)].encoding = true;
                    ReportRunning(display, static_cast<int>(&slot - slots.data()),
                                  jobs[static_cast<size_t>(index)].weight, atoi(end));
                } else if (kind == 'C' || kind == 'F') {
                    finishJob(slot, kind == 'C', kind == 'C' ? "" : std::string(*end == ' ' ? end + 1 : end));
                    if (signal) {
                        slot.job = -1;  // stopping: nothing new is handed out
                        continue;
                    }
                    handOut(slot);
                    if (!slot.worker) break;
                }
            }
            if (slot.worker && !open && !signal) {
                // The worker ended without reporting its file: nothing of that file may stay.
                if (slot.job >= 0) {
                    CliJob& job = jobs[static_cast<size_t>(slot.job)];
                    if (!job.existedBefore) remove(job.output.c_str());
                    removePartFiles(job.output, slot.pid);
                    finishJob(slot, false, "the worker process ended unexpectedly");
                }
                platform::finishWorker(slot.worker);
                slot.worker = nullptr;
                slot.job = -1;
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
            if (!slot.worker) continue;
            platform::stopWorker(slot.worker);
            slot.worker = nullptr;
            if (slot.job < 0) continue;
            CliJob& job = jobs[static_cast<size_t>(slot.job)];
            // An MP3 this run made is removed; a file from before the run is left alone
            // (the new one was still a part file, removed here too).
            removePartFiles(job.output, slot.pid);
            if (!job.existedBefore && remove(job.output.c_str()) == 0) ++summary.removedUnfinished;
            slot.job = -1;
        }
    }
    for (Slot& slot : slots) RemovePrivateTemp(slot.temp);
    platform::releaseStopSignals(signals);
    ClearProgress(display);
    return summary;
}
