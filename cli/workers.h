// Running the conversions of brisktune-cli in worker processes.
//
// Each worker is a forked copy of brisktune-cli with its own private temporary
// folder (made and removed by the parent, so nothing is left even when a worker is
// ended by force). It converts one file at a time (cli/worker_main.h), as the parent
// hands it "<index>" over a pipe, and reports progress and the outcome back in worker
// messages (cli/worker_messages.h): progress, then at most one note, for a book split
// by its chapters the count of its MP3s, for a file of an album its album member, and
// "converted" or "failed" with the reason.
// A stop signal (SIGINT, SIGTERM, SIGHUP) to the parent ends every worker, removes
// the part files of the MP3s they had not finished and the temporary folders. A
// worker that dies fails its file with the reason and a new one takes the rest;
// when none can be started, every remaining file is reported as not converted.
//
// The encoder streams a worker's file may use (cli/stream_shares.h) lie in memory
// shared with the workers (platform/shared_numbers.h), where the parent raises them
// while the file converts when other workers run out of files.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "cli/progress_display.h"
#include "conversion/book_parts.h"
#include "conversion/output_names.h"
#include "conversion/tonekit_binding.h"

struct CliJob {
    std::string source;
    std::string output;    // the MP3 to write; "" when the job fails before it runs
    std::string failure;   // set before the run for a file that cannot be converted
    uint64_t weight = 0;   // the source's size in bytes, its share of the progress
    bool skipped = false;  // --existing skip met an MP3 at `output`: not converted, not failed
    std::string existing;  // for skipped: what is there (`output`, or the folder of a split book)
    int album = -1;        // with --album-gain: the album it belongs to (cli/albums.h); -1: none
    // The output's name before this run's numbering ("song.mp3" for "song (2).mp3"),
    // which --existing number counts from when the MP3 is complete.
    std::string plainOutput;
};

struct RunSummary {
    int converted = 0;
    int failed = 0;
    int skipped = 0;
    int stopSignal = 0;         // the stop signal that ended the run, 0 if none
    int removedUnfinished = 0;  // part files of unfinished MP3s removed after a stop
    std::string setupError;     // no worker could start (no pipe, no fork, no temp folder)
};

// How the files of a run are converted, beyond the bitrate.
struct RunChoices {
    bool writeTags = true;             // carry the sources' tags into the MP3s
    const BookSplit* split = nullptr;  // split books by chapter, so; null: never
    bool albumGain = false;            // with writeTags: the jobs' albums get their ReplayGain (cli/albums.h)
    // An MP3 at a job's output when its MP3 is complete: replaced, left (the job is
    // reported skipped) or left with the new MP3 numbered (and reported by that name).
    ExistingMp3 existing = ExistingMp3::Replace;
};

// Converts every job without a failure at `bitrate` kbit/s with `workerCount`
// workers (at least 1, at most the number of such jobs), reporting to `display`.
// Skipped jobs are reported as skipped first, in order, and never run.
// When only some of the workers can be started, those share the jobs, with a note
// on standard error. Jobs with a failure are reported as failed first, in order.
// With `writeTags` the sources' tags are carried into the MP3s; notes about them go to
// standard error. With `split`, a source with chapters becomes one MP3 per chapter in
// BookFolderFor(its output) (conversion/book_parts.h). With `albumGain`, each album's
// ReplayGain is written into its MP3s once its files have ended (also after a stop).
RunSummary RunJobs(const TonekitBinding& binding, const std::vector<CliJob>& jobs, int bitrate, int workerCount,
                   ProgressDisplay& display, const RunChoices& choices = {});
