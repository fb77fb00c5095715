// The jobs of a brisktune-cli run, planned before anything runs: each input's output
// name (given out in input order, so the same inputs always give the same names), its
// folder under -o and --keep-folders, what --existing finds there, its album with
// --album-gain, and its weight in the progress.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "cli/input_files.h"
#include "cli/options.h"
#include "cli/workers.h"

struct JobPlan {
    std::vector<CliJob> jobs;  // one per input, in order
    uint64_t totalWeight = 0;  // the sum of the jobs' weights
};

// Plans a job for every input. Folders that --keep-folders needs under -o are made
// here; an input that cannot be converted keeps its failure (or is given one: a
// folder that cannot be made, an output path past 1,023 bytes).
JobPlan PlanJobs(const CliOptions& options, const std::vector<InputFile>& inputs);

// What is there of the MP3 at `output`: itself, or, when books are split, the folder
// of their chapters' MP3s that it stands for unless it is an empty folder; "" for
// nothing.
std::string ExistingOutput(const std::string& output, bool splitChapters);
