/*
 * Builds a reference MP3 the way LAME makes it in a single stream, so the engine's joined output
 * can be compared against it. encoderModule binds the encoder module once for the whole test run.
 * encodeInOneStream takes that module and passes the input through the stream calls in order:
 * init, encode chunk by chunk, deinit, then the info tag. It then lays the tag in front of the
 * frames and writes the file.
 */
#include "lame_stream.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "conversion/lame_tag.h"
#include "conversion/mp3_splice.h"
#include "support/test_support.h"

const EncoderModule& encoderModule()
{
    // Static, so every test shares one binding; a failed open leaves library null and the next
    // call tries again.
    static EncoderModule module;
    if (!module.library) {
        std::string error;
        EXPECT_TRUE(OpenEncoderModule(module, std::string(BRISKTUNE_BIN_DIR) + "/", &error)) << error;
    }
    return module;
}

void encodeInOneStream(const std::vector<int16_t>& stereo, uint32_t bitrate, const std::string& path)
{
    const EncoderModule& module = encoderModule();
    BE_CONFIG config = EngineMp3Config(bitrate);
    uint32_t chunk = 0, bufferSize = 0;
    HBE_STREAM stream = nullptr;
    ASSERT_EQ(module.beInitStream(&config, &chunk, &bufferSize, &stream), BE_ERR_SUCCESSFUL);
    std::vector<uint8_t> buffer(bufferSize), made;
    // chunk counts int16 values, not stereo frames, so the last call gets whatever remains.
    for (size_t at = 0; at < stereo.size(); at += chunk) {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(chunk, stereo.size() - at));
        uint32_t bytes = 0;
        ASSERT_EQ(module.beEncodeChunk(stream, count, stereo.data() + at, buffer.data(), &bytes), BE_ERR_SUCCESSFUL);
        made.insert(made.end(), buffer.begin(), buffer.begin() + bytes);
    }
    uint32_t bytes = 0;
    ASSERT_EQ(module.beDeinitStream(stream, buffer.data(), &bytes), BE_ERR_SUCCESSFUL);
    made.insert(made.end(), buffer.begin(), buffer.begin() + bytes);
    std::vector<uint8_t> tag(2880);
    uint32_t tagBytes = 0, reserved = 0;
    ASSERT_EQ(module.beInfoTag(stream, tag.data(), static_cast<uint32_t>(tag.size()), &tagBytes, &reserved),
              BE_ERR_SUCCESSFUL);
    // The bytes LAME reserved at the front for its tag are dropped so the tag from beInfoTag takes
    // their place.
    made.erase(made.begin(), made.begin() + reserved);
    tag.resize(tagBytes);
    if (reserved == 0) {
        LameTagTotals totals;
        StreamFrames frames;
        ASSERT_TRUE(CutIntoFrames(made, 0, frames));
        totals.frames = static_cast<uint32_t>(frames.count());
        // The totals cover the whole file, tag included.
        totals.streamBytes = tagBytes + made.size();
        totals.kbps = bitrate;
        // Example: 39 frames over 44100 stereo frames give 39*1152 - 576 - 44100 = 252 samples of
        // padding.
        totals.padding = static_cast<uint32_t>(totals.frames * 1152 - 576 - stereo.size() / 2);
        totals.musicCrc = Crc16(made.data(), made.size());
        ASSERT_TRUE(CompleteLameTag(tag, totals));
    }
    made.insert(made.begin(), tag.begin(), tag.end());
    ReleaseEngineStream(module, stream);
    testsupport::writeFile(path, made);
}
