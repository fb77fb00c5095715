#include "conversion/source_preparation.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <system_error>

#include "conversion/file_paths.h"

namespace {

// The decoder holds back the first frame of every stream (1,024 samples at the core
// rate); half a frame more covers the rounding of the last.
constexpr double kAllowedShortFrames = 1.5;
constexpr double kFrameSamples = 1024;

// A decoder that stopped early ran out of space: so it was seen while it ran, or so it
// is now.
bool folderFull(const DecoderRun& run, const std::string& folder)
{
    return run.folderFilled || FolderFull(folder);
}

std::string noSpace(const std::string& source, const std::string& folder)
{
    return NameOf(source) + " could not be decoded: writing its decoded audio into " + folder +
           " failed: " + strerror(ENOSPC) + "; free some space there, or set TMPDIR to a folder with more room";
}

// Where the audio of the MP4 track lies: the edit list, else iTunSMPB, else the
// whole track; a length the header leaves open (a fragmented file) is counted from
// the packets copied.
AacTiming mp4Timing(const std::string& sourcePath, const MediaProbe& probe, const MediaTrack& track, int64_t packets)
{
    AacTiming timing;
    timing.containerRate = track.sampleRate;
    timing.sbr = track.sbr;
    if (!ReadMp4Timing(sourcePath, track.trackId, timing) || timing.timescale == 0) {
        timing = AacTiming{};
        timing.containerRate = track.sampleRate;
        timing.sbr = track.sbr;
        timing.timescale = static_cast<uint32_t>(track.sampleRate);
    }
    if (timing.mediaLength == 0 && track.sampleRate > 0)
        timing.mediaLength = packets * 1024 * static_cast<int64_t>(timing.timescale) / track.sampleRate;
    int64_t priming = 0, padding = 0, length = 0;
    if (timing.statedBy.empty() && track.sampleRate > 0 && ParseITunSmpb(probe.iTunSmpb, &priming, &padding, &length)) {
        // iTunSMPB counts samples at the track's rate.
        const int64_t scale = static_cast<int64_t>(timing.timescale);
        timing.start = priming * scale / track.sampleRate;
        timing.length = length * scale / track.sampleRate;
        timing.statedBy = "iTunSMPB";
    }
    return timing;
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
    prepared.timing.raw = true;
    const MediaTrack& track = *DecodedTrack(probe);
    // Every MP4 reaches faad as a copy of its AAC track written by libavformat, not only
    // those its reader cannot take: a box whose size claims far more than the file holds
    // (0x0FFFFFFF bytes) has faad's MP4 reader print without end and decode nothing.
    // The copy costs about 1 % of a conversion. A raw ADTS stream is decoded as it is.
    if (!probe.needsCopy && !probe.mp4)
        return "";
    const std::string folder = FolderOf(tempWavPath);
    const std::string copy = folder + (probe.copyAsAdts ? kTempAdtsCopyName : kTempCopyName);
    prepared.copyPath = copy;
    int64_t packets = 0;
    const std::string failure = CopyAudioTrack(sourcePath, probe, copy, &packets);
    if (!failure.empty()) {
        const bool full = failure == strerror(ENOSPC);
        return NameOf(sourcePath) + " could not be decoded: copying its audio track into " + folder +
               " failed: " + failure +
               (full ? "; free some space there, or set TMPDIR to a folder with more room" : "");
    }
    prepared.decodePath = copy;
    if (probe.mp4)
        prepared.timing = mp4Timing(sourcePath, probe, track, packets);
    return "";
}

std::string JudgeDecodedRun(const PreparedSource& prepared, const DecoderRun& run, const std::string& wavPath,
                            const WavLayout* layout)
{
    const std::string name = NameOf(prepared.sourcePath);
    const std::string folder = FolderOf(wavPath);
    if (run.stalled) {
        // faad ignores failed writes: on a full folder it decodes on without a WAV
        // that grows.
        if (folderFull(run, folder))
            return noSpace(prepared.sourcePath, folder);
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%g", static_cast<double>(run.stallLimit.count()) / 1000.0);
        return name + " could not be decoded: the decoder made no progress for " + seconds + " s";
    }
    if (run.signal != 0 && !run.killed)
        return name + " could not be decoded: the decoder was killed by signal " + std::to_string(run.signal) + " (" +
               strsignal(run.signal) + ")";
    const bool decoded = layout && layout->blockAlign > 0 && layout->dataBytes >= layout->blockAlign;
    if (!decoded) {
        if (folderFull(run, folder))
            return noSpace(prepared.sourcePath, folder);
        // faad keeps the first frame back, so a stream of one frame gives no audio at all.
        const MediaTrack* track = DecodedTrack(prepared.probe);
        if (track && track->sampleCount > 0 && track->sampleCount <= kFrameSamples)
            return name + " is too short to convert: it holds a single AAC frame (" +
                   std::to_string(track->sampleCount) + " samples), and the decoder gives out audio from the second on";
        return name + " could not be decoded: its AAC audio is damaged, or of a kind the decoder cannot read";
    }
    const int64_t wavFrames = static_cast<int64_t>(layout->dataBytes / layout->blockAlign);
    // What faad should have written, and how much of a frame may lack at the end.
    int64_t expected = -1;
    double allowed = 0;
    const SourceTrim trim = TrimFor(prepared.timing, layout->sampleRate);
    if (!prepared.timing.raw && trim.frames != kAllFrames) {
        expected = trim.offset + static_cast<int64_t>(trim.frames);
        const double core = prepared.timing.containerRate > 0 ? prepared.timing.containerRate : layout->sampleRate;
        allowed = kAllowedShortFrames * kFrameSamples * layout->sampleRate / core;
    } else if (const MediaTrack* track = DecodedTrack(prepared.probe); track && track->countedSeconds() > 0) {
        expected = static_cast<int64_t>(track->countedSeconds() * layout->sampleRate);
        allowed = kAllowedShortFrames * kFrameSamples * layout->sampleRate / track->sampleRate;
    }
    if (expected >= 0 && wavFrames < expected - allowed) {
        if (folderFull(run, folder))
            return noSpace(prepared.sourcePath, folder);
        return name + " is damaged: the decoder stopped before its end, so its MP3 would be cut short";
    }
    return "";
}
