#include "conversion/entry_steps.h"

#include <errno.h>
#include <string.h>

#include "conversion/file_paths.h"
#include "conversion/mp3_check.h"

namespace {

// Encoder streams at most, whatever a caller asks for.
constexpr int kMostStreams = 64;

}  // namespace

StreamEncodeRequest EntryStreamRequest(const ConvertRequest& request, const EncoderModule& encoder,
                                       const PreparedSource& prepared, const std::string& wavPath, const Mp3Part& part,
                                       const std::string& output)
{
    StreamEncodeRequest stream;
    stream.binding = request.binding;
    stream.encoder = &encoder;
    stream.wavPath = wavPath;
    stream.mp3Path = part.file.path;
    stream.mp3Device = part.file.device;
    stream.mp3Inode = part.file.inode;
    stream.outputName = output;
    stream.timing = prepared.timing;
    stream.bitrate = static_cast<uint32_t>(request.bitrate);
    stream.streams = request.encoderStreams < 1              ? 1
                     : request.encoderStreams > kMostStreams ? kMostStreams
                                                             : request.encoderStreams;
    stream.streamsNow = request.streamsNow;
    stream.keepStopped = request.keepStopped;
    stream.progress = request.progress;
    // Every sample passes through the encoder anyway: its loudness costs one meter.
    stream.measureLoudness = true;
    stream.keepLoudnessBlocks = request.albumGain;
    return stream;
}

std::string CheckEntryMp3(const ConvertRequest& request, const Mp3Part& part, const StreamEncodeResult& encoded,
                          const WavLayout& layout)
{
    Mp3Expectation expect;
    expect.kbps = static_cast<uint32_t>(request.bitrate);
    expect.samples = encoded.expectedSamples;
    // The resampler steps through positions in floating point: its count may be one off.
    expect.tolerance = layout.sampleRate == 44100 ? 0 : 1;
    const std::string unsound = CheckMp3(part.file.path, expect);
    if (unsound.empty())
        return "";
    const std::string source = request.sourcePath ? request.sourcePath : "";
    return "The MP3 made of " + NameOf(source) + " failed its check: " + unsound + "; nothing was replaced";
}

std::string DecoderStartFailure(const std::string& programFolder, const DecoderRun& run)
{
    return "The decoder (faad) in " + programFolder + " could not be started" +
           (run.startError ? std::string(": ") + strerror(run.startError) : std::string()) +
           "; check that it is there and may be run";
}

int NameEntryMp3(const ConvertRequest& request, Mp3Part& part, const std::string& output, std::string* named,
                 bool* skipped)
{
    *skipped = false;
    *named = output;
    if (request.existing == ExistingMp3::Replace)
        return part.end(platform::PartEnd::Complete);
    // The name is decided now, when the MP3 is complete: another run may have written
    // one meanwhile, which is never replaced. The planned name comes first, so that the
    // same inputs keep giving the same names when nothing else writes there.
    const std::string base = request.numberedFrom ? request.numberedFrom : output;
    constexpr unsigned kMostNumbers = 100000;
    std::string name = output;
    for (unsigned number = 1; !name.empty();) {
        const int error = platform::namePartFileIfFree(part.file, name);
        if (error != EEXIST) {
            part.open = false;  // named, or removed with the failure
            if (error == 0)
                *named = name;
            return error;
        }
        if (request.existing == ExistingMp3::Skip) {
            *skipped = true;
            return part.end(platform::PartEnd::Failed);
        }
        // The next numbered name past the planned one; "" past the last or too long.
        do
            name = ++number <= kMostNumbers ? NumberedOutputPath(base, number) : std::string();
        while (name == output);
    }
    part.end(platform::PartEnd::Failed);
    return ENAMETOOLONG;
}
