#include "conversion/source_preparation.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <system_error>

#include "conversion/decoded_wav.h"
#include "conversion/file_paths.h"

namespace {

// The decoder holds back the first frame of every stream (1,024 samples at the core
// rate); half a frame more covers the rounding of the last.
constexpr double kAllowedShortFrames = 1.5;
constexpr double kFrameSamples = 1024;

// Below this much room left, a decoder that stopped early ran out of space.
constexpr std::uintmax_t kFullFolderBytes = 1024 * 1024;

bool folderFull(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder.empty() ? "." : folder, error);
    return !error && space.available < kFullFolderBytes;
}

std::string noSpace(const std::string& source, const std::string& folder)
{
    return NameOf(source) + " could not be decoded: writing its decoded audio into " + folder +
           " failed: " + strerror(ENOSPC) + "; free some space there, or set TMPDIR to a folder with more room";
}

}  // namespace

PreparedSource::~PreparedSource()
{
    if (!copyPath.empty())
        remove(copyPath.c_str());
}

std::string PrepareSource(const std::string& sourcePath, const std::string& tempWavPath, PreparedSource& prepared)
{
    prepared.sourcePath = sourcePath;
    prepared.probe = ProbeMedia(sourcePath);
    const MediaProbe& probe = prepared.probe;
    switch (probe.kind) {
    case MediaKind::Aac:
        break;
    case MediaKind::Unreadable:
        return "Cannot read " + sourcePath + ": " + probe.error + "; check that it may be read by you";
    case MediaKind::Damaged:
        return NameOf(sourcePath) + " could not be decoded: it " + DescribeUnconvertible(probe);
    default:
        return NameOf(sourcePath) + " cannot be converted: it " + DescribeUnconvertible(probe);
    }
    prepared.decodePath = sourcePath;
    if (!probe.needsCopy)
        return "";
    const std::string folder = FolderOf(tempWavPath);
    const std::string copy = folder + (probe.copyAsAdts ? kTempAdtsCopyName : kTempCopyName);
    prepared.copyPath = copy;
    const std::string failure = CopyAudioTrack(sourcePath, probe, copy);
    if (!failure.empty()) {
        const bool full = failure == strerror(ENOSPC);
        return NameOf(sourcePath) + " could not be decoded: copying its audio track into " + folder +
               " failed: " + failure +
               (full ? "; free some space there, or set TMPDIR to a folder with more room" : "");
    }
    prepared.decodePath = copy;
    return "";
}

std::string JudgeDecodedRun(const PreparedSource& prepared, const DecoderRun& run, const std::string& wavPath,
                            double decodedSeconds)
{
    const std::string name = NameOf(prepared.sourcePath);
    const std::string folder = FolderOf(wavPath);
    if (run.signal != 0 && !run.killed)
        return name + " could not be decoded: the decoder was killed by signal " + std::to_string(run.signal) + " (" +
               strsignal(run.signal) + ")";
    if (decodedSeconds <= 0) {
        if (folderFull(folder))
            return noSpace(prepared.sourcePath, folder);
        return name + " could not be decoded: its AAC audio is damaged, or of a kind the decoder cannot read";
    }
    const MediaTrack* track = DecodedTrack(prepared.probe);
    if (track && track->countedSeconds() > 0) {
        const double expected = track->countedSeconds();
        const double allowed = kAllowedShortFrames * kFrameSamples / track->sampleRate;
        if (decodedSeconds < expected - allowed) {
            if (folderFull(folder))
                return noSpace(prepared.sourcePath, folder);
            return name + " is damaged: the decoder stopped before its end, so its MP3 would be cut short";
        }
    }
    return "";
}

std::string FinishDecodedWav(const PreparedSource& prepared, const DecoderRun& run, const std::string& wavPath)
{
    WavLayout layout;
    const bool readable = ReadWavLayout(wavPath, &layout) && layout.dataBytes >= layout.blockAlign;
    std::string problem = JudgeDecodedRun(prepared, run, wavPath, readable ? WavSeconds(layout) : 0);
    if (!problem.empty())
        return problem;
    const std::string folder = FolderOf(wavPath);
    const std::string mixed = MixWavToStereo(wavPath, layout, folder + kTempMixName);
    if (!mixed.empty()) {
        if (mixed == strerror(ENOSPC))
            return noSpace(prepared.sourcePath, folder);
        return NameOf(prepared.sourcePath) + " could not be mixed down to stereo: " + mixed;
    }
    return "";
}
