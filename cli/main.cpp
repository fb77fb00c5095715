// brisktune-cli: converts AAC and MP4-family files to MP3 from a terminal, with the
// same engine as the brisktune window (tonekit.so, faad, lame_enc.so from the
// program folder).
#include <stdio.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/input_files.h"
#include "cli/job_plan.h"
#include "cli/options.h"
#include "cli/progress_display.h"
#include "cli/workers.h"
#include "conversion/file_paths.h"
#include "conversion/output_checks.h"
#include "conversion/tonekit_binding.h"
#include "platform/worker_process.h"

namespace fs = std::filesystem;

namespace {

int usageError(const std::string& message)
{
    fprintf(stderr, "brisktune-cli: %s\n%s", message.c_str(), UsageHint());
    return 2;
}

// "" when MP3 files can be written into `folder`, else what is wrong.
std::string checkOutputFolder(const std::string& folder)
{
    // Looked at without its closing '/': with it, a file there would read as missing.
    std::string bare = folder;
    while (bare.size() > 1 && bare.back() == '/')
        bare.pop_back();
    std::error_code code;
    fs::file_status status = fs::status(fs::path(bare), code);
    if (!fs::exists(status))
        return "The output folder " + folder + " does not exist";
    if (!fs::is_directory(status))
        return "The output folder " + folder + " is not a folder";
    // The folder is tried as an MP3's name in it would be; a FIFO or device planted
    // under that name is refused without being opened, and named, as it is in the way.
    const std::string probe = folder + ".brisktune-cli-write-test";
    const std::string unwritable = WriteProblem(probe);
    if (unwritable == kNotRegularFile)
        return "Cannot write into the output folder " + folder + ": " + probe + " is " + kNotRegularFile;
    if (!unwritable.empty())
        return "Cannot write into the output folder " + folder + ": " + unwritable;
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    CliOptions options;
    std::string problem = ParseOptions(argc, argv, options);
    if (!problem.empty())
        return usageError(problem);
    if (options.help) {
        fputs(UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        printf("brisktune-cli %s\n", BRISKTUNE_VERSION);
        return 0;
    }
    if (!options.outputFolder.empty()) {
        std::string folderProblem = checkOutputFolder(options.outputFolder);
        if (!folderProblem.empty()) {
            fprintf(stderr, "brisktune-cli: %s; nothing was converted.\n", folderProblem.c_str());
            return 1;
        }
    }

    TonekitBinding binding;
    std::string loadError;
    if (!BindLibrary(binding, &loadError) || !BindingComplete(binding)) {
        std::string detail = !loadError.empty()     ? ": " + loadError
                             : binding.firstMissing ? std::string(": it lacks ") + binding.firstMissing
                                                    : std::string();
        fprintf(stderr, "brisktune-cli: tonekit.so Missing or Corrupted%s\n", detail.c_str());
        ReleaseLibrary(binding);
        return 1;
    }

    const std::vector<InputFile> inputs = CollectInputFiles(options.paths, options.recursive);
    const JobPlan plan = PlanJobs(options, inputs);
    const std::vector<CliJob>& jobs = plan.jobs;
    if (jobs.empty()) {
        if (!options.quiet)
            fprintf(stderr, "brisktune-cli: nothing to convert: no %s\n", kAudioFileKinds);
        ReleaseLibrary(binding);
        return 0;
    }

    int workerCount = options.jobs > 0 ? options.jobs : platform::processorCount();
    ProgressDisplay display;
    StartProgress(display, platform::isTerminal(1), options.quiet, static_cast<int>(jobs.size()), plan.totalWeight,
                  workerCount);
    // A shell's wildcard names an album's files one by one: say why they get no album gain.
    if (options.albumGain)
        for (const CliJob& job : jobs)
            if (job.album < 0 && job.failure.empty())
                ReportNote(display, job.source,
                           "named directly, it belongs to no album and gets no album gain; name its folder instead");
    RunChoices choices;
    choices.writeTags = options.writeTags;
    choices.split = options.splitChapters ? &options.split : nullptr;
    choices.albumGain = options.albumGain;
    choices.existing = options.existing;
    RunSummary summary = RunJobs(binding, jobs, options.bitrate, workerCount, display, choices);
    ReleaseLibrary(binding);

    if (summary.stopSignal) {
        fprintf(stderr, "brisktune-cli: stopped; %d unfinished MP3 file(s) removed\n", summary.removedUnfinished);
        return 128 + summary.stopSignal;
    }
    if (!summary.setupError.empty()) {
        fprintf(stderr, "brisktune-cli: %s\n", summary.setupError.c_str());
        return 1;
    }
    // Every file has had its line; on a terminal a summary replaces the status line.
    if (display.live) {
        if (summary.skipped)
            printf("%d converted, %d skipped, %d failed\n", summary.converted, summary.skipped, summary.failed);
        else
            printf("%d converted, %d failed\n", summary.converted, summary.failed);
    }
    return summary.failed ? 1 : 0;
}
