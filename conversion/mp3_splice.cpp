/*
 * Carries out the join the header describes. CutIntoFrames records once where each frame starts;
 * frame() re-reads a frame's header each time it is asked. slotBytesBefore gathers the byte
 * offsets of the slot bytes before a frame, walking backwards. FindJoint tests candidate frames
 * with it, and JoinAt tests its single frame again before it overwrites the earlier stream's free
 * space.
 */
#include "conversion/mp3_splice.h"

namespace {

// Offsets in frames.bytes of the last `count` slot bytes before grid frame `before`,
// in stream order, walking back no further than grid frame `lowest`. Empty when those
// frames hold fewer slot bytes than that.
std::vector<size_t> slotBytesBefore(const StreamFrames& frames, uint64_t before, uint64_t lowest, size_t count)
{
    // Filled from the back so the offsets end in stream order: asked for 5 when the nearest frame
    // has 3 slot bytes, those take entries 2 to 4 and the frame before it gives entries 0 and 1.
    std::vector<size_t> offsets(count);
    size_t left = count;
    for (uint64_t f = before; left > 0 && f > lowest && f > frames.firstFrame;) {
        --f;
        const size_t start = frames.offsetOf(f);
        const Mp3Frame frame = frames.frame(f);
        // Walks from the frame's end down to its slot's start, so headers and side information are
        // never taken.
        for (size_t at = start + frame.bytes; left > 0 && at > start + frame.slotOffset;)
            offsets[--left] = --at;
    }
    // Cleared so that callers can compare the size with the count they asked for.
    if (left > 0)
        offsets.clear();
    return offsets;
}

}  // namespace

Mp3Frame StreamFrames::frame(uint64_t gridFrame) const
{
    const size_t at = offsetOf(gridFrame);
    return ReadMp3Frame(bytes.data() + at, bytes.size() - at);
}

// On failure starts holds the frames before the bad one and bytes is left as it was; they are
// moved in only on success.
bool CutIntoFrames(std::vector<uint8_t> bytes, uint64_t firstFrame, StreamFrames& frames)
{
    frames.firstFrame = firstFrame;
    frames.starts.clear();
    for (size_t at = 0; at < bytes.size();) {
        const Mp3Frame frame = ReadMp3Frame(bytes.data() + at, bytes.size() - at);
        if (frame.bytes == 0)
            return false;
        frames.starts.push_back(at);
        at += frame.bytes;
    }
    frames.bytes = std::move(bytes);
    return true;
}

std::optional<uint64_t> FindJoint(const StreamFrames& earlier, uint64_t keptFrom, const StreamFrames& later,
                                  uint64_t from, uint64_t to)
{
    for (uint64_t j = from; j < to; ++j) {
        if (!earlier.has(j) || !later.has(j))
            continue;
        const uint32_t free = earlier.frame(j).mainDataBegin;
        const uint32_t borrowed = later.frame(j).mainDataBegin;
        // The later frame's borrowed bytes must fit in the space the earlier stream frees.
        if (borrowed > free)
            continue;
        // The freed bytes must all lie in frames at or after keptFrom.
        if (slotBytesBefore(earlier, j, keptFrom, free).size() != free)
            continue;
        // The borrowed bytes must lie in the later stream's own frames before j.
        if (slotBytesBefore(later, j, later.firstFrame, borrowed).size() != borrowed)
            continue;
        return j;
    }
    return std::nullopt;
}

bool JoinAt(StreamFrames& earlier, uint64_t keptFrom, const StreamFrames& later, uint64_t joint)
{
    // A range of one frame tests just this joint, so nothing is changed when it does not fit.
    if (!FindJoint(earlier, keptFrom, later, joint, joint + 1))
        return false;
    const uint32_t free = earlier.frame(joint).mainDataBegin;
    const uint32_t borrowed = later.frame(joint).mainDataBegin;
    const std::vector<size_t> space = slotBytesBefore(earlier, joint, keptFrom, free);
    const std::vector<size_t> lent = slotBytesBefore(later, joint, later.firstFrame, borrowed);
    for (size_t offset : space)
        earlier.bytes[offset] = 0;
    // The lent bytes fill the end of the free space: with 10 free and 4 borrowed, space entries 0
    // to 5 stay zero and entries 6 to 9 take the lent bytes in order.
    for (size_t i = 0; i < lent.size(); ++i)
        earlier.bytes[space[space.size() - lent.size() + i]] = later.bytes[lent[i]];
    return true;
}
