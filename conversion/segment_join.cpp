// The segments of the streaming encoder joined into the MP3: written in order where
// the bit reservoir lets two neighbours join (mp3_splice.h), a segment encoded again
// with a longer overlap where none fits, and at the end the Info tag with the totals.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "conversion/lame_tag.h"
#include "conversion/output_checks.h"
#include "conversion/stream_encode_run.h"

namespace {

// Opens request.mp3Path for writing, never creating it, and only while it is the file
// the caller made. 0, or the errno: ESTALE for another file in its place.
int openOutput(StreamEncode& run)
{
    // Never waits: a FIFO put in its place meanwhile is refused by the identity below.
    const int descriptor = open(run.request.mp3Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return errno;
    struct stat identity;
    if (fstat(descriptor, &identity) != 0 ||
        (run.request.mp3Inode != 0 && (static_cast<uint64_t>(identity.st_dev) != run.request.mp3Device ||
                                       static_cast<uint64_t>(identity.st_ino) != run.request.mp3Inode))) {
        close(descriptor);
        return ESTALE;
    }
    run.out = fdopen(descriptor, "wb");
    if (!run.out) {
        const int error = errno;
        close(descriptor);
        return error;
    }
    return 0;
}

// Appends grid frames [from, to) of `segment` to the MP3, after the head and the place
// of the tag frame when they are the first. False, with run.failure, when writing fails.
bool writeFrames(StreamEncode& run, const Segment& segment, uint64_t from, uint64_t to)
{
    if (!run.headWritten) {
        const Segment& first = run.segments.front();
        run.tag = first.tag;
        const std::vector<uint8_t> place(run.tag.size(), 0);
        if (run.tag.empty()) {
            run.failure = "The MP3 encoder gave no Info tag";
            return false;
        }
        // Opened only now: while the decoder starts, the process holds one file less.
        const int problem = openOutput(run);
        if (problem != 0) {
            run.failure = EncoderFailureReason(run.request.outputName, problem);
            return false;
        }
        const std::vector<uint8_t>& head = run.request.head;
        if ((!head.empty() && fwrite(head.data(), 1, head.size(), run.out) != head.size()) ||
            fwrite(place.data(), 1, place.size(), run.out) != place.size()) {
            run.failure = "Cannot write " + run.request.outputName + ": " + strerror(errno);
            return false;
        }
        run.tagAt = static_cast<long>(run.request.head.size());
        run.headWritten = true;
    }
    if (to <= from)
        return true;
    const size_t start = segment.frames.offsetOf(from);
    const size_t end = segment.frames.offsetOf(to);
    const uint8_t* bytes = segment.frames.bytes.data() + start;
    if (fwrite(bytes, 1, end - start, run.out) != end - start) {
        run.failure = "Cannot write " + run.request.outputName + ": " + strerror(errno);
        return false;
    }
    run.musicCrc = Crc16(bytes, end - start, run.musicCrc);
    run.audioBytes += end - start;
    run.framesWritten += static_cast<uint32_t>(to - from);
    return true;
}

}  // namespace

// Under `run.lock` (released while it writes or encodes again): writes the frames of
// the segments that can be joined now, in order. `allEnded`: no segment is encoding
// any more, so one without a successor is the last.
void JoinSegments(StreamEncode& run, std::unique_lock<std::mutex>& hold, bool allEnded)
{
    if (run.joining)
        return;
    run.joining = true;
    while (!run.finished && run.failure.empty() && !run.stop && run.joined < run.segments.size()) {
        Segment& a = run.segments[run.joined];
        if (a.state != SegmentState::Encoded)
            break;
        Segment* b = run.joined + 1 < run.segments.size() ? &run.segments[run.joined + 1] : nullptr;
        bool last = a.reachedEnd || a.stoppedEarly;
        if (!last && (!b || b->state == SegmentState::Absent)) {
            if (!allEnded && !b)
                break;  // its successor is not claimed yet
            last = true;
        }
        if (!last && b->state == SegmentState::Encoding)
            break;
        std::optional<uint64_t> joint;
        if (!last) {
            // The first try looks at the frames the request allows; a longer overlap at
            // all of it but its last frames.
            const uint64_t tried = a.postroll == kPostrollFrames
                                       ? std::min<uint64_t>(run.request.jointFrames, kPostrollFrames - kFlushMargin)
                                       : a.postroll - kFlushMargin;
            joint = FindJoint(a.frames, run.cut, b->frames, a.endFrame, a.endFrame + tried);
            if (!joint && run.stopping) {
                last = true;  // no time to encode again: the MP3 ends with this segment
            } else if (!joint) {
                uint32_t longer = 0;
                for (uint32_t postroll : kLongerPostrolls)
                    if (postroll > a.postroll && longer == 0)
                        longer = postroll;
                if (longer == 0) {
                    run.failure = "The MP3 encoder's pieces of " + run.request.outputName + " could not be joined";
                    break;
                }
                // Encoded again with a longer overlap: its frames before the old end stay
                // as they were (the stream sees the same audio up to there).
                a.postroll = longer;
                hold.unlock();
                EncodeSegment(run, a);
                hold.lock();
                if (!a.failure.empty()) {
                    run.failure = a.failure;
                    break;
                }
                continue;
            }
        }
        hold.unlock();
        bool written;
        if (last) {
            written = writeFrames(run, a, run.cut, a.frames.endFrame());
        } else {
            JoinAt(a.frames, run.cut, b->frames, *joint);
            written = writeFrames(run, a, run.cut, *joint);
        }
        hold.lock();
        if (!written)
            break;
        ++run.segmentsUsed;
        // Each segment's own stretch of the audio is measured once; what the last
        // one read past its stretch has no segment of its own.
        if (a.ownLoudness)
            run.loudness.push_back(std::move(a.ownLoudness));
        if (last && a.pastLoudness)
            run.loudness.push_back(std::move(a.pastLoudness));
        a.pastLoudness.reset();
        if (last) {
            run.finished = true;
            run.samples = a.streamStart * kFrameSamples + a.samplesFed;
        } else {
            run.cut = *joint;
        }
        a.frames = StreamFrames{};  // its memory goes
        ++run.joined;
        run.changed.notify_all();
    }
    if (!run.failure.empty())
        run.stop = true;
    run.joining = false;
}

// Writes the tag frame with the joined MP3's totals over its place. "" or the reason.
namespace {

// Writes the measured ReplayGain over the placeholders of the head's REPLAYGAIN_TRACK
// values, in the same number of bytes ("+00.00 dB" and "0.000000"); silence, which
// has no loudness, keeps them.
bool writeGainText(StreamEncode& run)
{
    const StreamEncodeRequest& request = run.request;
    if (!run.measured.measured || request.headGainAt == 0 || request.headPeakAt == 0)
        return true;
    const std::string gain = ReplayGainText(run.measured.gainDb());
    const std::string peak = ReplayPeakText(run.measured.peak);
    return fseek(run.out, static_cast<long>(request.headGainAt), SEEK_SET) == 0 &&
           fwrite(gain.data(), 1, 9, run.out) == 9 &&
           fseek(run.out, static_cast<long>(request.headPeakAt), SEEK_SET) == 0 &&
           fwrite(peak.data(), 1, 8, run.out) == 8;
}

}  // namespace

std::string CompleteTag(StreamEncode& run)
{
    const LameTag lame = ReadLameTag(run.tag.data(), run.tag.size());
    const int64_t padding =
        static_cast<int64_t>(run.framesWritten) * kFrameSamples - lame.delay - static_cast<int64_t>(run.samples);
    LameTagTotals totals;
    totals.frames = run.framesWritten;
    totals.streamBytes = run.tag.size() + run.audioBytes;
    totals.kbps = run.request.bitrate;
    totals.padding = padding >= 0 ? static_cast<uint32_t>(padding) : 0;
    totals.musicCrc = run.musicCrc;
    if (run.request.measureLoudness) {
        std::vector<const LoudnessMeter*> meters;
        for (const auto& meter : run.loudness)
            meters.push_back(meter.get());
        run.measured = TrackLoudness(meters);
        totals.replayGain = run.measured.measured;
        totals.gainDb = run.measured.gainDb();
        totals.peak = run.measured.peak;
    }
    if (!lame.found || padding < 0 || !CompleteLameTag(run.tag, totals))
        return "The MP3 encoder's frames of " + run.request.outputName + " do not hold the audio it was given";
    if (fflush(run.out) != 0 || fseek(run.out, run.tagAt, SEEK_SET) != 0 ||
        fwrite(run.tag.data(), 1, run.tag.size(), run.out) != run.tag.size() || !writeGainText(run) ||
        fflush(run.out) != 0)
        return "Cannot write " + run.request.outputName + ": " + strerror(errno);
    return "";
}
