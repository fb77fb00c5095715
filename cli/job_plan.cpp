#include "cli/job_plan.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "conversion/book_parts.h"
#include "conversion/file_paths.h"
#include "conversion/output_checks.h"
#include "conversion/output_names.h"

namespace fs = std::filesystem;

namespace {

bool existsOnDisk(const std::string& path)
{
    std::error_code code;
    return fs::exists(fs::symlink_status(fs::path(path), code));
}

// The folder the input's MP3 goes into; *failure when it cannot be made.
std::string outputFolderFor(const CliOptions& options, const InputFile& input, std::string* failure)
{
    std::string folder = options.outputFolder.empty() ? FolderOf(input.path) : options.outputFolder;
    if (options.outputFolder.empty() || !options.keepFolders || input.subfolder.empty())
        return folder;
    folder += input.subfolder;
    std::error_code code;
    fs::create_directories(fs::path(folder), code);
    if (code)
        *failure = "Cannot make the output folder " + folder + ": " + code.message() +
                   "; check that the output folder may be written";
    return folder;
}

// The source's name that its MP3 is named after: with --fat-names, its part before the
// extension made safe for FAT, so that the MP3 and a split book's folder are.
std::string nameForOutput(const CliOptions& options, const std::string& sourceName)
{
    if (!options.split.fatNames || sourceName.size() < 4)
        return sourceName;
    const size_t stem = sourceName.size() - 4;  // every source extension is four bytes
    const std::string safe = SafeFileTitle(sourceName.substr(0, stem), true);
    return (safe.empty() ? "_" : safe) + sourceName.substr(stem);
}

// The MP3's path in `folder`; "" when none can be given. *plain: the path before
// numbering.
std::string outputPathFor(const CliOptions& options, const InputFile& input, const std::string& folder,
                          OutputNameKeeper& keeper, FolderResolver& resolve, std::string* plain)
{
    // Names are claimed in the resolved folder, so ./a.m4a and a.mp4 cannot both
    // write a.mp3; the MP3 keeps the folder as typed.
    const std::string& resolved = resolve(folder);
    const std::string wanted = OutputPathFor(resolved, nameForOutput(options, NameOf(input.path)));
    *plain = wanted.empty() ? std::string() : folder + wanted.substr(resolved.size());
    std::string claimed = ClaimOutputPath(keeper, wanted);
    // Numbering passes over every name that lies on the disk, as well as the names
    // of this run; a skipped or replaced file keeps its plain name.
    if (options.existing == ExistingMp3::Number)
        while (!claimed.empty() && !ExistingOutput(claimed, options.splitChapters).empty())
            claimed = ClaimOutputPath(keeper, wanted);
    return claimed.empty() ? std::string() : folder + claimed.substr(resolved.size());
}

}  // namespace

std::string ExistingOutput(const std::string& output, bool splitChapters)
{
    if (existsOnDisk(output))
        return output;
    // An empty book folder holds nothing to keep: it is written into.
    const bool bookThere = splitChapters && BookFolderExists(output) && !BookFolderIsEmpty(output);
    return bookThere ? BookFolderFor(output) : "";
}

JobPlan PlanJobs(const CliOptions& options, const std::vector<InputFile>& inputs)
{
    JobPlan plan;
    OutputNameKeeper keeper;
    FolderResolver resolve;
    // With --album-gain: an album per folder PATH and subfolder, numbered as met.
    std::map<std::pair<int, std::string>, int> albums;
    for (const InputFile& input : inputs) {
        CliJob job;
        job.source = input.path;
        job.failure = input.failure;
        if (options.albumGain && input.folderArgument >= 0)
            job.album =
                albums.emplace(std::pair{input.folderArgument, input.subfolder}, static_cast<int>(albums.size()))
                    .first->second;
        if (job.failure.empty()) {
            const std::string folder = outputFolderFor(options, input, &job.failure);
            if (job.failure.empty())
                job.output = outputPathFor(options, input, folder, keeper, resolve, &job.plainOutput);
            if (job.failure.empty() && (job.output.empty() || job.output.size() > kMaxPathBytes)) {
                job.output.clear();
                job.failure = "the output path would be longer than 1,023 bytes";
            }
        }
        if (job.failure.empty()) {
            if (options.existing == ExistingMp3::Skip)
                job.existing = ExistingOutput(job.output, options.splitChapters);
            job.skipped = !job.existing.empty();
            std::error_code code;
            const uintmax_t size = fs::file_size(fs::path(job.source), code);
            job.weight = code || job.skipped ? 0 : static_cast<uint64_t>(size);
            plan.totalWeight += job.weight;
        }
        plan.jobs.push_back(job);
    }
    return plan;
}
