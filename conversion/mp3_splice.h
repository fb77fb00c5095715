// Joining the MP3 frames of two encoder streams that encoded overlapping ranges of
// one file, when the streams use the bit reservoir.
//
// With the reservoir, frame j's main data may begin up to 511 bytes before its own
// slot, in the slots of the frames before it (mp3_frames.h), so the frames of two
// streams do not simply concatenate. They join at a frame j that both streams encode:
// the earlier stream keeps its frames before j, the later one gives its frames from j
// on. At the end of the earlier stream's kept slots, the last `mainDataBegin(j)` bytes
// of the earlier stream belong to its own frame j and later ones, which are dropped:
// that space is free. When the later stream's frame j borrows no more than that, its
// borrowed bytes are written at the end of the free space and the rest of it is zeroed
// (it becomes ancillary data of the earlier frames, which decoders skip). Every frame
// then finds its main data where it expects it, and every frame keeps its size.
//
// Plain functions over caller-owned records; no I/O.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <vector>

#include "conversion/mp3_frames.h"

// The frames one encoder stream made, in order, with where they lie on the file's
// grid of frames: frame k of the record is grid frame firstFrame + k.
struct StreamFrames {
    uint64_t firstFrame = 0;
    std::vector<uint8_t> bytes;  // the frames one after the other
    std::vector<size_t> starts;  // where each frame begins in `bytes`

    size_t count() const { return starts.size(); }
    uint64_t endFrame() const { return firstFrame + starts.size(); }  // one past the last grid frame
    bool has(uint64_t gridFrame) const { return gridFrame >= firstFrame && gridFrame < endFrame(); }
    // Where grid frame `gridFrame` begins in `bytes`; endFrame() gives bytes.size().
    size_t offsetOf(uint64_t gridFrame) const
    {
        return gridFrame >= endFrame() ? bytes.size() : starts[static_cast<size_t>(gridFrame - firstFrame)];
    }
    Mp3Frame frame(uint64_t gridFrame) const;
};

// Cuts `bytes` (whole frames, nothing else) into `frames`, whose first frame is grid
// frame `firstFrame`. False when the bytes are not whole Layer III frames.
bool CutIntoFrames(std::vector<uint8_t> bytes, uint64_t firstFrame, StreamFrames& frames);

// The first frame j in [from, to) where `earlier` (whose frames before `keptFrom` are
// not its to change) and `later` can be joined: both encode j, the later stream's
// frame j borrows no more bytes than the earlier one's, and those bytes lie within the
// earlier stream's kept frames and within the later stream's own frames. None when no
// frame of the range fits.
std::optional<uint64_t> FindJoint(const StreamFrames& earlier, uint64_t keptFrom, const StreamFrames& later,
                                  uint64_t from, uint64_t to);

// Prepares the join at `joint` (a frame FindJoint gave): the free space at the end of
// the earlier stream's slots before `joint` is zeroed and ends with the later stream's
// borrowed bytes. The earlier stream's frames [keptFrom, joint) followed by the later
// stream's frames from `joint` on are then one valid stream. False, and nothing
// changed, for a frame where the two streams do not fit.
bool JoinAt(StreamFrames& earlier, uint64_t keptFrom, const StreamFrames& later, uint64_t joint);
