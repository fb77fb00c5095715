#include "cli/workers.h"

#include <stdio.h>

#include <algorithm>
#include <set>

#include "cli/albums.h"
#include "cli/stream_shares.h"
#include "cli/worker_ends.h"
#include "cli/worker_main.h"
#include "cli/worker_messages.h"
#include "conversion/file_paths.h"
#include "conversion/mp3_tags.h"
#include "conversion/output_checks.h"
#include "conversion/private_temp.h"
#include "platform/program_path.h"
#include "platform/shared_numbers.h"
#include "platform/stop_signals.h"

namespace {

// One worker and the job it converts.
struct Slot {
    platform::Worker* worker = nullptr;
    PrivateTemp temp;
    int job = -1;                   // the job it converts, -1 when idle
    long handedOut = -1;            // when its job was handed out (a count), -1 when idle
    std::string outputBefore;       // OutputIdentity of the job's output when it was handed out
    bool bookFolderBefore = false;  // splitting books: the job's book folder was there then
};

// One run of RunJobs, step by step: the jobs that never run are reported, the workers
// start, the jobs are handed out and their messages taken until every worker is done
// or a stop signal comes, and then what is unfinished is cleared away.
class JobRun {
public:
    JobRun(const TonekitBinding& binding, const std::vector<CliJob>& jobs, int bitrate, ProgressDisplay& display,
           const RunChoices& choices)
        : binding_(binding), jobs_(jobs), bitrate_(bitrate), display_(display), choices_(choices), albums_(jobs),
          shownAs_(jobs.size())
    {
        // A book's chapters are numbered past the MP3s of the other jobs.
        if (choices.split)
            for (const CliJob& job : jobs)
                if (!job.output.empty())
                    outputs_.insert(NormalPath(job.output));
    }
    JobRun(const JobRun&) = delete;
    JobRun& operator=(const JobRun&) = delete;

    RunSummary run(int workerCount);

private:
    void reportUnrun();
    bool setUp(int workerCount);
    void startWorkers();
    void convertAll();
    void takeMessages(Slot& slot, int signal);
    void take(Slot& slot, const WorkerMessage& message, int signal);
    void replaceEndedWorker(Slot& slot);
    void stopWorkers();
    void tearDown();

    bool startSlot(Slot& slot, std::string& error);
    void handOut(Slot& slot);
    void shareStreams();
    void finishJob(Slot& slot, bool converted, const std::string& reason);
    void skipJob(Slot& slot);
    int settleUnreported(const Slot& slot, bool& renamed);
    void failRest(const std::string& startError);
    int slotNumber(const Slot& slot) const { return static_cast<int>(&slot - slots_.data()); }

    const TonekitBinding& binding_;
    const std::vector<CliJob>& jobs_;
    const int bitrate_;
    ProgressDisplay& display_;
    const RunChoices choices_;
    std::set<std::string> outputs_;  // with split books: every job's output, as NormalPath spells it
    Albums albums_;
    RunSummary summary_;
    std::vector<int> pending_;  // the jobs to run, in order
    size_t next_ = 0;           // the next of them to hand out
    long handOuts_ = 0;
    // Processors to fill: when fewer files are left than this, a file gets several
    // encoder streams (cli/stream_shares.h).
    int cores_ = 1;
    std::vector<Slot> slots_;
    // What a job's MP3s are shown as, when not its output: a split book's
    // "<folder>/ (N MP3s)", or the numbered name an MP3 took.
    std::vector<std::string> shownAs_;
    std::string programFolder_;
    platform::StopSignals* signals_ = nullptr;
    platform::SharedNumbers* allowances_ = nullptr;  // each worker's encoder streams
};

RunSummary JobRun::run(int workerCount)
{
    reportUnrun();
    if (pending_.empty() || !setUp(workerCount))
        return summary_;
    startWorkers();
    convertAll();
    if (summary_.stopSignal || !summary_.setupError.empty())
        stopWorkers();
    tearDown();
    return summary_;
}

// Jobs that failed before the run and skipped ones are reported first, in order.
void JobRun::reportUnrun()
{
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const CliJob& job = jobs_[i];
        if (!job.failure.empty()) {
            ++summary_.failed;
            ReportFinished(display_, -1, job.weight, job.source, job.output, job.failure);
        } else if (job.skipped) {
            ++summary_.skipped;
            ReportSkipped(display_, job.source, job.existing.empty() ? job.output : job.existing);
        } else {
            pending_.push_back(static_cast<int>(i));
        }
    }
}

bool JobRun::setUp(int workerCount)
{
    cores_ = std::max(1, workerCount);
    const size_t workers = std::min(static_cast<size_t>(cores_), pending_.size());
    signals_ = platform::catchStopSignals(platform::BrokenPipes::Ignore);
    if (!signals_) {
        summary_.setupError = "Cannot take over the stop signals";
        return false;
    }
    // Each worker's allowance of encoder streams, which its file reads while it
    // converts: shared memory, made before the first worker is forked.
    allowances_ = platform::createSharedNumbers(workers, &summary_.setupError);
    if (!allowances_) {
        platform::releaseStopSignals(signals_);
        return false;
    }
    slots_.resize(workers);
    programFolder_ = platform::executableFolder();
    return true;
}

void JobRun::startWorkers()
{
    std::string startError;
    int started = 0;
    for (Slot& slot : slots_) {
        if (!startSlot(slot, startError))
            break;
        ++started;
    }
    if (started == 0) {
        summary_.setupError = startError;
        failRest(startError);
    } else if (!startError.empty()) {
        // The files are not lost for want of a worker: those that started share them.
        ClearProgress(display_);
        fprintf(stderr,
                "brisktune-cli: converting %d file%s at a time instead of %zu: %s; give a lower -j to avoid this\n",
                started, started == 1 ? "" : "s", slots_.size(), startError.c_str());
        fflush(stderr);
    }
    for (Slot& slot : slots_)
        if (slot.worker)
            handOut(slot);
}

void JobRun::convertAll()
{
    for (;;) {
        std::vector<platform::Worker*> live;
        for (Slot& slot : slots_)
            if (slot.worker)
                live.push_back(slot.worker);
        if (live.empty())
            return;
        // Lines sent before a stop signal still count: a file reported converted keeps
        // its MP3 instead of being taken for unfinished below.
        const int signal = platform::waitForWorkers(live, signals_, 100);
        for (Slot& slot : slots_)
            if (slot.worker)
                takeMessages(slot, signal);
        if (signal) {
            summary_.stopSignal = signal;
            return;
        }
        DrawProgress(display_);
    }
}

void JobRun::takeMessages(Slot& slot, int signal)
{
    std::vector<std::string> lines;
    const bool open = platform::takeWorkerLines(slot.worker, lines);
    for (const std::string& line : lines) {
        WorkerMessage message;
        // A line about another job than the slot's (or none) is stale: left alone.
        if (slot.worker && slot.job >= 0 && ParseWorkerMessage(line, &message) && message.index == slot.job)
            take(slot, message, signal);
    }
    if (slot.worker && !open && !signal)
        replaceEndedWorker(slot);
}

void JobRun::take(Slot& slot, const WorkerMessage& message, int signal)
{
    const CliJob& job = jobs_[static_cast<size_t>(slot.job)];
    switch (message.kind) {
    case WorkerMessageKind::Progress:
        ReportRunning(display_, slotNumber(slot), job.weight, message.number);
        return;
    case WorkerMessageKind::Note:
        ReportNote(display_, job.source, message.text);
        return;
    case WorkerMessageKind::Split:
        shownAs_[static_cast<size_t>(slot.job)] =
            BookFolderFor(job.output) + " (" + std::to_string(message.number) + " MP3s)";
        return;
    case WorkerMessageKind::Named:
        shownAs_[static_cast<size_t>(slot.job)] = message.text;
        return;
    case WorkerMessageKind::Album: {
        const std::string memberPath = slot.temp.folder + kAlbumMemberName;
        AlbumMember member;
        if (LoadAlbumMember(memberPath, &member))
            albums_.take(slot.job, std::move(member));
        remove(memberPath.c_str());
        return;
    }
    case WorkerMessageKind::Skipped:
    case WorkerMessageKind::Converted:
    case WorkerMessageKind::Failed:
        if (message.kind == WorkerMessageKind::Skipped)
            skipJob(slot);
        else
            finishJob(slot, message.kind == WorkerMessageKind::Converted, message.text);
        if (signal)
            slot.job = -1;  // stopping: nothing new is handed out
        else
            handOut(slot);
        return;
    }
}

// The worker ended without reporting its file: its part file goes (an older MP3 of
// that name was never touched), and a new worker takes the rest. Each such end costs
// a file, so this cannot go round for ever.
void JobRun::replaceEndedWorker(Slot& slot)
{
    const int code = platform::reapEndedWorker(slot.worker);
    slot.worker = nullptr;
    if (slot.job >= 0) {
        bool renamed = false;
        settleUnreported(slot, renamed);
        finishJob(slot, renamed, renamed ? "" : WorkerEndReason(code));
    }
    slot.job = -1;
    std::string error;
    if (next_ < pending_.size()) {
        if (startSlot(slot, error))
            handOut(slot);
        else if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.worker; }))
            failRest(error);
    }
    if (slot.job < 0)
        shareStreams();
}

void JobRun::stopWorkers()
{
    for (Slot& slot : slots_) {
        if (!slot.worker)
            continue;
        platform::stopWorker(slot.worker);
        slot.worker = nullptr;
        if (slot.job < 0)
            continue;
        bool renamed = false;
        summary_.removedUnfinished += settleUnreported(slot, renamed);
        // Finished and renamed into place just before the stop: converted after all.
        if (renamed)
            finishJob(slot, true, "");
        slot.job = -1;
    }
}

void JobRun::tearDown()
{
    albums_.endAll(display_);
    for (Slot& slot : slots_)
        RemovePrivateTemp(slot.temp);
    platform::releaseSharedNumbers(allowances_);
    platform::releaseStopSignals(signals_);
    ClearProgress(display_);
}

bool JobRun::startSlot(Slot& slot, std::string& error)
{
    if (slot.temp.folder.empty() && !CreatePrivateTemp(slot.temp, &error))
        return false;
    WorkerContext context;
    context.binding = &binding_;
    context.jobs = &jobs_;
    context.outputs = &outputs_;
    context.bitrate = bitrate_;
    context.choices = choices_;
    context.wavPath = slot.temp.wavPath;
    context.memberPath = slot.temp.folder + kAlbumMemberName;
    context.programFolder = programFolder_;
    context.cores = cores_;
    context.streamsNow = platform::sharedNumber(allowances_, static_cast<size_t>(slotNumber(slot)));
    // The child gets its own copy of the context at the fork.
    slot.worker = platform::startWorker(WorkerMain, &context, &error);
    return slot.worker != nullptr;
}

void JobRun::handOut(Slot& slot)
{
    if (next_ >= pending_.size()) {
        platform::finishWorker(slot.worker);
        slot.worker = nullptr;
        slot.job = -1;
        shareStreams();  // its processor goes to the files still converting
        return;
    }
    slot.job = pending_[next_++];
    slot.handedOut = handOuts_++;
    slot.outputBefore = OutputIdentity(jobs_[static_cast<size_t>(slot.job)].output);
    slot.bookFolderBefore = choices_.split && BookFolderExists(jobs_[static_cast<size_t>(slot.job)].output);
    shareStreams();
    if (!platform::sendToWorker(slot.worker, std::to_string(slot.job))) {
        // The worker is gone; its job is taken up as an unexpected end.
    }
}

// Written before a job is sent, so that its file starts with its share.
void JobRun::shareStreams()
{
    std::vector<long> handedOut;
    for (const Slot& slot : slots_)
        handedOut.push_back(slot.job >= 0 ? slot.handedOut : -1);
    const std::vector<int> shares = ShareStreams(cores_, handedOut, pending_.size() - next_);
    for (size_t i = 0; i < slots_.size(); ++i)
        platform::sharedNumber(allowances_, i)->store(shares[i]);
}

void JobRun::finishJob(Slot& slot, bool converted, const std::string& reason)
{
    const CliJob& job = jobs_[static_cast<size_t>(slot.job)];
    if (converted)
        ++summary_.converted;
    else
        ++summary_.failed;
    const std::string& shown = shownAs_[static_cast<size_t>(slot.job)];
    ReportFinished(display_, slotNumber(slot), job.weight, job.source, converted && !shown.empty() ? shown : job.output,
                   reason);
    albums_.ended(slot.job, converted, display_);
}

// An MP3 appeared at the job's name while it converted (--existing skip): it was left,
// and the job's own MP3 dropped.
void JobRun::skipJob(Slot& slot)
{
    const CliJob& job = jobs_[static_cast<size_t>(slot.job)];
    ++summary_.skipped;
    ReportSkipped(display_, job.source, job.output, job.weight, slotNumber(slot));
    albums_.ended(slot.job, false, display_);
}

// A worker that ended without reporting its file (it died, or was stopped): the MP3
// it was writing is a part file beside the output, whose name holds only finished
// files, so a file from before the run stays; the part files go, and a tagged copy it
// was writing too, and a book folder it made that is left empty. `renamed`: an MP3
// took the output's name after all. Returns the part files removed.
int JobRun::settleUnreported(const Slot& slot, bool& renamed)
{
    const std::string& output = jobs_[static_cast<size_t>(slot.job)].output;
    const int removed = RemoveUnfinishedParts(output);
    if (choices_.split && !slot.bookFolderBefore)
        RemoveEmptyBookFolder(output);
    remove(Mp3TagsTemporaryPath(output).c_str());
    const std::string now = OutputIdentity(output);
    renamed = !now.empty() && now != slot.outputBefore;
    return removed;
}

// Every file is reported, also when no worker is left to convert it.
void JobRun::failRest(const std::string& startError)
{
    for (; next_ < pending_.size(); ++next_) {
        const CliJob& job = jobs_[static_cast<size_t>(pending_[next_])];
        ++summary_.failed;
        ReportFinished(display_, -1, job.weight, job.source, job.output, NotConvertedReason(startError));
        albums_.ended(pending_[next_], false, display_);
    }
}

}  // namespace

RunSummary RunJobs(const TonekitBinding& binding, const std::vector<CliJob>& jobs, int bitrate, int workerCount,
                   ProgressDisplay& display, const RunChoices& choices)
{
    JobRun run(binding, jobs, bitrate, display, choices);
    return run.run(workerCount);
}
