// Steps that converting one entry takes for each MP3 it writes, whether the entry
// gives one MP3 (conversion/convert_entry.cpp) or one per chapter of a book
// (conversion/book_convert.cpp). Internal to the engine.
#pragma once

#include <string>

#include "conversion/convert_entry.h"
#include "conversion/encoder_module.h"
#include "conversion/source_preparation.h"
#include "conversion/stream_encode.h"
#include "platform/part_file.h"

// One MP3 being written into its part file beside its final name (platform/part_file.h):
// removed when the entry does not end it otherwise. Owned by the entry's route.
struct Mp3Part {
    Mp3Part() = default;
    Mp3Part(const Mp3Part&) = delete;
    Mp3Part& operator=(const Mp3Part&) = delete;
    ~Mp3Part()
    {
        if (open)
            platform::endPartFile(file, platform::PartEnd::Failed);
    }
    // Makes the (closed, empty) part file for `finalPath`; 0 or the errno of that.
    int start(const std::string& finalPath)
    {
        const int error = platform::openPartFile(finalPath, file);
        if (error != 0)
            return error;
        open = true;
        platform::closePartFile(file);  // the encoder writes it by its name
        return 0;
    }
    // Ends it as `how` says; 0 or the errno of platform::endPartFile.
    int end(platform::PartEnd how, bool* kept = nullptr)
    {
        open = false;
        return platform::endPartFile(file, how, kept);
    }
    platform::PartFile file;
    bool open = false;
};

// An entry's outcome without a reason, or its failure for `reason`.
inline ConvertResult EntryOutcome(ConvertOutcome kind)
{
    ConvertResult result;
    result.outcome = kind;
    return result;
}

inline ConvertResult EntryFailure(std::string reason)
{
    ConvertResult result = EntryOutcome(ConvertOutcome::Failed);
    result.reason = std::move(reason);
    return result;
}

// The streaming encoder's request for writing the audio of `prepared` into `part`,
// named `output` in messages: the entry's bitrate, streams, stop and progress, with
// the loudness measured. The head (tags) and a range are the caller's to add.
StreamEncodeRequest EntryStreamRequest(const ConvertRequest& request, const EncoderModule& encoder,
                                       const PreparedSource& prepared, const std::string& wavPath, const Mp3Part& part,
                                       const std::string& output);

// Gives the complete, checked MP3 in `part` its name, as request.existing says: the
// output's name, replacing a file there (Replace); only when no file has it (Skip:
// *skipped when one has, the MP3 then dropped); or the output's name when free, else
// the first free of " (2)", " (3)" ... on request.numberedFrom (Number). 0 and the name
// in *named, or the errno of the step that failed (nothing of ours left).
int NameEntryMp3(const ConvertRequest& request, Mp3Part& part, const std::string& output, std::string* named,
                 bool* skipped);

// The reason for a decoder in `programFolder` that could not be started.
std::string DecoderStartFailure(const std::string& programFolder, const DecoderRun& run);

// Checks the MP3 in `part` frame by frame against what `encoded` says it holds: "" when
// sound, else the reason for the user, naming the source.
std::string CheckEntryMp3(const ConvertRequest& request, const Mp3Part& part, const StreamEncodeResult& encoded,
                          const WavLayout& layout);
