/*
 * Runs inside a worker process: it reads one job index per line from the parent, builds a
 * ConvertRequest from the shared WorkerContext and that job, runs ConvertEntry and sends the
 * outcome back as messages. Progress reaches the parent through the file-level workerReport, which
 * WorkerMain points at the current job before each conversion. The worker exits with 0 when the
 * parent stops sending, 3 for a line that is no valid job index and 4 when a message cannot be
 * written.
 */
#include "cli/worker_main.h"

#include <stdlib.h>

#include "cli/worker_messages.h"
#include "conversion/album_gain.h"
#include "conversion/convert_entry.h"

namespace {

// The running worker's own reporting state: the encoder's progress function takes
// only the percentage, so it finds the channel here. Set and used only inside a
// worker process, which converts one file at a time.
struct WorkerReport {
    platform::WorkerChannel* channel = nullptr;
    int index = -1;
    int lastPercent = -1;
};
WorkerReport workerReport;

bool send(platform::WorkerChannel* channel, WorkerMessageKind kind, int index, int number = 0,
          const std::string& text = "")
{
    return platform::writeToParent(channel, EncodeWorkerMessage({kind, index, number, text}));
}

int32_t reportProgress(int32_t percent)
{
    // Only changed percentages are sent, so repeated calls at one value cost no messages.
    if (percent != workerReport.lastPercent) {
        workerReport.lastPercent = percent;
        send(workerReport.channel, WorkerMessageKind::Progress, workerReport.index, percent);
    }
    return 1;
}

ConvertRequest requestFor(const WorkerContext& context, const CliJob& job)
{
    ConvertRequest request;
    request.binding = context.binding;
    // The request holds pointers into the job and context strings, which must stay alive until
    // ConvertEntry returns.
    request.sourcePath = job.source.c_str();
    request.outputPath = job.output.c_str();
    request.bitrate = context.bitrate;
    request.tempWavPath = context.wavPath.c_str();
    request.programFolder = context.programFolder.c_str();
    request.progress = reportProgress;
    request.writeTags = context.choices.writeTags;
    // Album gain needs tags, the --album-gain choice and a job that belongs to an album (index 0
    // or above).
    request.albumGain = context.choices.writeTags && context.choices.albumGain && job.album >= 0;
    request.existing = context.choices.existing;
    request.numberedFrom = job.plainOutput.empty() ? nullptr : job.plainOutput.c_str();
    request.encoderStreams = context.cores;
    request.streamsNow = context.streamsNow;
    if (context.choices.split) {
        request.splitChapters = true;
        request.split = *context.choices.split;
        request.batchOutputs = context.outputs;
    }
    return request;
}

// Sends what became of the job `index`; false when the parent cannot be told.
bool report(const WorkerContext& context, platform::WorkerChannel* channel, int index, const ConvertRequest& request,
            const ConvertResult& result)
{
    // Skipped and failed jobs send one message each; a failure without a reason is reported as
    // "stopped".
    if (result.outcome == ConvertOutcome::Skipped)
        return send(channel, WorkerMessageKind::Skipped, index);
    if (result.outcome != ConvertOutcome::Converted)
        return send(channel, WorkerMessageKind::Failed, index, 0, result.reason.empty() ? "stopped" : result.reason);
    // Without its member the parent notes that the file's album frames stay placeholders.
    if (request.albumGain && SaveAlbumMember(context.memberPath, {result.loudness, result.outputs}).empty() &&
        !send(channel, WorkerMessageKind::Album, index))
        return false;
    const std::string& output = (*context.jobs)[static_cast<size_t>(index)].output;
    // A book reports its count of chapter files, and a single output under another name than
    // planned reports that name; Converted always comes last.
    if (result.book && !send(channel, WorkerMessageKind::Split, index, static_cast<int>(result.outputs.size())))
        return false;
    if (!result.book && result.outputs.size() == 1 && result.outputs[0] != output &&
        !send(channel, WorkerMessageKind::Named, index, 0, result.outputs[0]))
        return false;
    if (!result.notes.empty() && !send(channel, WorkerMessageKind::Note, index, 0, result.notes))
        return false;
    return send(channel, WorkerMessageKind::Converted, index);
}

}  // namespace

int WorkerMain(void* contextAddress, platform::WorkerChannel* channel)
{
    const auto* context = static_cast<const WorkerContext*>(contextAddress);
    workerReport.channel = channel;
    std::string line;
    while (platform::readFromParent(channel, line)) {
        char* end = nullptr;
        const long index = strtol(line.c_str(), &end, 10);
        if (!end || *end != '\0' || index < 0 || static_cast<size_t>(index) >= context->jobs->size())
            return 3;
        workerReport.index = static_cast<int>(index);
        // Resetting to -1 makes the first progress of each job, even 0 %, reach the parent.
        workerReport.lastPercent = -1;
        const ConvertRequest request = requestFor(*context, (*context->jobs)[static_cast<size_t>(index)]);
        if (!report(*context, channel, static_cast<int>(index), request, ConvertEntry(request)))
            return 4;
    }
    return 0;
}
