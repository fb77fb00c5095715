// Joining two streams' frames where the bit reservoir lets them: which frame fits,
// and what the joined bytes hold, on frames built by hand whose main data is labelled.
#include "conversion/mp3_splice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 44.1 kHz MPEG-1 Layer III, 128 kbit/s, joint stereo, no CRC, no padding: 417 bytes,
// of which 381 are the slot.
constexpr size_t kFrameBytes = 417;
constexpr size_t kSlotOffset = 36;

// A stream of frames whose main_data_begin values are `begins`, every slot byte
// labelled `label` + the frame's number.
StreamFrames streamOf(uint64_t firstFrame, const std::vector<uint32_t>& begins, uint8_t label)
{
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < begins.size(); ++k) {
        std::vector<uint8_t> frame(kFrameBytes, static_cast<uint8_t>(label + k));
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0x44;
        for (size_t i = 4; i < kSlotOffset; ++i)
            frame[i] = 0;
        frame[4] = static_cast<uint8_t>(begins[k] >> 1);
        frame[5] = static_cast<uint8_t>((begins[k] & 1) << 7);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    StreamFrames frames;
    EXPECT_TRUE(CutIntoFrames(bytes, firstFrame, frames));
    return frames;
}

}  // namespace

TEST(Mp3Splice, ReadsTheFramesAndTheirMainDataBegin)
{
    const StreamFrames frames = streamOf(10, {0, 300, 511}, 1);
    ASSERT_EQ(frames.count(), 3u);
    EXPECT_EQ(frames.endFrame(), 13u);
    EXPECT_TRUE(frames.has(12));
    EXPECT_FALSE(frames.has(9));
    EXPECT_EQ(frames.frame(11).mainDataBegin, 300u);
    EXPECT_EQ(frames.frame(12).mainDataBegin, 511u);
    EXPECT_EQ(frames.frame(12).slotBytes(), kFrameBytes - kSlotOffset);

    StreamFrames cut;
    std::vector<uint8_t> bytes = frames.bytes;
    bytes.pop_back();
    EXPECT_FALSE(CutIntoFrames(bytes, 0, cut)) << "a frame cut short is no frame";
}

// Streams over grid frames 0..19 (earlier) and 12..29 (later), looked at from frame 16
// on: the first frame where the later stream borrows no more than the earlier leaves
// free, and whose bytes lie inside both streams' own frames.
TEST(Mp3Splice, FindsTheFirstFrameWhereTheLaterStreamsBorrowedBytesFit)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> earlier;  // main_data_begin of grid frames 0..19
        std::vector<uint32_t> later;    // of grid frames 12..29
        uint64_t keptFrom;
        int joint;  // -1: none in [16, 20)
    };
    std::vector<uint32_t> full(20, 400);
    std::vector<uint32_t> empty(18, 0);
    std::vector<uint32_t> lateFill(18, 450);
    for (size_t k = 0; k < lateFill.size(); ++k)
        lateFill[k] = k + 12 >= 18 ? 100 : 450;  // the later stream borrows less from frame 18 on
    std::vector<uint32_t> drained(20, 50);
    std::vector<uint32_t> borrowsMore(18, 60);
    const Case cases[] = {
        {"fits at once", full, empty, 0, 16},
        {"fits later", full, lateFill, 0, 18},
        {"equal is enough", full, std::vector<uint32_t>(18, 400), 0, 16},
        {"never fits: a longer overlap is needed", drained, borrowsMore, 0, -1},
        {"the free space would reach before the kept frames", full, empty, 18, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StreamFrames earlier = streamOf(0, c.earlier, 1);
        const StreamFrames later = streamOf(12, c.later, 101);
        std::optional<uint64_t> joint = FindJoint(earlier, c.keptFrom, later, 16, 20);
        if (c.joint < 0) {
            EXPECT_FALSE(joint.has_value());
        } else {
            ASSERT_TRUE(joint.has_value());
            EXPECT_EQ(*joint, static_cast<uint64_t>(c.joint));
        }
    }
    // Frames one of the streams does not encode are no candidates.
    const StreamFrames earlier = streamOf(0, full, 1);
    const StreamFrames later = streamOf(12, empty, 101);
    EXPECT_FALSE(FindJoint(earlier, 0, later, 20, 25).has_value());
    EXPECT_FALSE(FindJoint(earlier, 0, later, 8, 12).has_value());
}

// The join: the earlier stream's free space (the last main_data_begin(j) slot bytes
// before j) is zeroed and ends with the later stream's borrowed bytes, which cross a
// frame's header and side information untouched; nothing else of the earlier stream
// changes.
TEST(Mp3Splice, WritesTheBorrowedBytesAtTheEndOfTheFreeSpace)
{
    std::vector<uint32_t> earlierBegins(20, 0);
    earlierBegins[16] = 500;  // more than one slot (381 bytes): the space spans two frames
    std::vector<uint32_t> laterBegins(18, 0);
    laterBegins[16 - 12] = 450;
    StreamFrames earlier = streamOf(0, earlierBegins, 1);
    const StreamFrames before = earlier;
    const StreamFrames later = streamOf(12, laterBegins, 101);
    ASSERT_EQ(FindJoint(earlier, 0, later, 16, 17), std::optional<uint64_t>(16));
    ASSERT_TRUE(JoinAt(earlier, 0, later, 16));

    const size_t slot = kFrameBytes - kSlotOffset;
    // Slot bytes in stream order, the last `count` before grid frame 16.
    auto lastSlotBytes = [&](const StreamFrames& frames, size_t count) {
        std::vector<uint8_t> bytes;
        for (uint64_t f = 0; f < 16; ++f) {
            if (!frames.has(f))
                continue;
            const size_t at = frames.offsetOf(f);
            bytes.insert(bytes.end(), frames.bytes.begin() + at + kSlotOffset, frames.bytes.begin() + at + kFrameBytes);
        }
        return std::vector<uint8_t>(bytes.end() - count, bytes.end());
    };
    const std::vector<uint8_t> space = lastSlotBytes(earlier, 500);
    const std::vector<uint8_t> borrowed = lastSlotBytes(later, 450);
    EXPECT_EQ(std::vector<uint8_t>(space.begin(), space.begin() + 50), std::vector<uint8_t>(50, 0));
    EXPECT_EQ(std::vector<uint8_t>(space.begin() + 50, space.end()), borrowed);
    EXPECT_EQ(borrowed.front(), static_cast<uint8_t>(101 + 2)) << "grid frame 14 of the later stream";
    EXPECT_EQ(borrowed.back(), static_cast<uint8_t>(101 + 3));
    // Headers, side information and every slot byte outside the free space are as they were.
    const size_t changedFrom = earlier.offsetOf(16) - slot - (500 - slot) - kSlotOffset;
    for (size_t i = 0; i < earlier.bytes.size(); ++i) {
        const size_t inFrame = i % kFrameBytes;
        const bool inSpace = i >= changedFrom && i < earlier.offsetOf(16) && inFrame >= kSlotOffset;
        if (!inSpace) {
            ASSERT_EQ(earlier.bytes[i], before.bytes[i]) << "byte " << i;
        }
    }
    // A frame that does not fit is refused and changes nothing.
    StreamFrames untouched = before;
    EXPECT_FALSE(JoinAt(untouched, 0, streamOf(12, std::vector<uint32_t>(18, 511), 101), 16));
    EXPECT_TRUE(untouched.bytes == before.bytes);
}
