// What a brisktune-cli worker process does: it converts the jobs the parent hands it
// ("<index>" lines), one at a time, with ConvertEntry, and reports each in worker
// messages (cli/worker_messages.h).
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "cli/workers.h"
#include "conversion/tonekit_binding.h"
#include "platform/worker_process.h"

// The file in a worker's temporary folder that holds what its file gives its album
// (an AlbumMember, conversion/album_gain.h), announced by an "A" message.
inline constexpr char kAlbumMemberName[] = "album-member";

// What a worker is given at its fork; it keeps its own copy. The pointers point into
// the parent's records, which the fork copied.
struct WorkerContext {
    const TonekitBinding* binding = nullptr;
    const std::vector<CliJob>* jobs = nullptr;
    // With split books: every job's output, as NormalPath spells it (ConvertRequest::batchOutputs).
    const std::set<std::string>* outputs = nullptr;
    int bitrate = 128;
    RunChoices choices;
    std::string wavPath;     // the temporary WAV in the worker's own folder
    std::string memberPath;  // kAlbumMemberName in that folder
    std::string programFolder;
    int cores = 1;                           // the most encoder streams a file may get
    std::atomic<int>* streamsNow = nullptr;  // the streams its file may use now, set by the parent
};

// The worker's main function (platform::startWorker): `context` is a WorkerContext.
// Returns 0 when the parent closes its pipe, 3 for a line that names no job, 4 when a
// message cannot be sent.
int WorkerMain(void* context, platform::WorkerChannel* channel);
