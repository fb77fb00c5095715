// The check before an MP3 takes its name: one good MP3 (LAME's own) and the ways it
// can be spoiled, each named.
#include "conversion/mp3_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "conversion/mp3_splice.h"
#include "lame_stream.h"
#include "support/test_support.h"

TEST(Mp3Check, PassesAGoodMp3AndNamesWhatIsWrongWithASpoiledOne)
{
    testsupport::TempDir dir;
    // Two seconds at 44.1 kHz plus 99 more sample frames; `expect.samples` is set to this same
    // count, so the check compares the MP3's length against it.
    const size_t frames = 44100 * 2 + 99;
    // Interleaved stereo: both channels get the same sine at 8000, well below full scale.
    std::vector<int16_t> input(frames * 2);
    for (size_t i = 0; i < frames; ++i)
        input[2 * i] = input[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(i * 0.07));
    encodeInOneStream(input, 128, dir.file("good.mp3"));
    const std::vector<uint8_t> good = testsupport::readFile(dir.file("good.mp3"));
    // The Info tag fills the first frame, which at 128 kbit/s and 44.1 kHz without padding is 417
    // bytes. The audio frames therefore start at this offset.
    const size_t tagBytes = 417;
    Mp3Expectation expect;
    expect.kbps = 128;
    expect.samples = frames;

    using Spoil = std::function<void(std::vector<uint8_t>&, Mp3Expectation&)>;
    struct Case {
        const char* what;
        Spoil spoil;
        const char* says;  // part of the problem; "" for none
    };
    const Case cases[] = {
        {"as LAME made it", [](std::vector<uint8_t>&, Mp3Expectation&) {}, ""},
        {"with an ID3v2 tag in front",
         [](std::vector<uint8_t>& b, Mp3Expectation&) {
             // An ID3v2.3 header whose last size byte says 20. The 20 zero bytes are inserted
             // first, so the header ends up in front of them.
             const std::vector<uint8_t> id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
             b.insert(b.begin(), 20, 0);
             b.insert(b.begin(), id3.begin(), id3.end());
         },
         ""},
        {"cut short after a stop, its length not held",
         [&](std::vector<uint8_t>&, Mp3Expectation& e) {
             // With `checkLength` off, the sample count of 5 is not compared, so this case expects
             // no problem.
             e.checkLength = false;
             e.samples = 5;
         },
         ""},
        {"a source of another length", [](std::vector<uint8_t>&, Mp3Expectation& e) { e.samples += 2; },
         "samples long, but its source is"},
        {"the last frame left out",
         [&](std::vector<uint8_t>& b, Mp3Expectation&) {
             StreamFrames frames;
             // Cutting at the offset where the last frame starts removes it. The Info tag then
             // counts one frame more than the file holds.
             ASSERT_TRUE(CutIntoFrames(b, 0, frames));
             b.resize(frames.starts.back());
         },
         "its Info tag counts"},
        {"half a frame at the end", [&](std::vector<uint8_t>& b, Mp3Expectation&) { b.resize(b.size() - 200); },
         "its last frame is cut short"},
        {"something else after the frames",
         [](std::vector<uint8_t>& b, Mp3Expectation&) { b.insert(b.end(), 300, 'x'); }, "no MP3 frame"},
        {"another bitrate expected", [](std::vector<uint8_t>&, Mp3Expectation& e) { e.kbps = 64; },
         "is at 128 kbit/s and 44100 Hz, not 64 kbit/s"},
        {"no Info tag", [&](std::vector<uint8_t>& b, Mp3Expectation&) { b.erase(b.begin(), b.begin() + 417); },
         "does not begin with a whole Info tag"},
        {"the tag's CRC broken", [](std::vector<uint8_t>& b, Mp3Expectation&) { b[60] ^= 1; },
         "does not begin with a whole Info tag"},
        {"main data taken from before the first audio frame",
         [&](std::vector<uint8_t>& b, Mp3Expectation&) {
             // The byte after the first audio frame's header holds the top 8 bits of the 9-bit
             // main_data_begin. So 50 means 100 bytes, but nothing comes before frame 0.
             b[tagBytes + 4] = 50;  // main_data_begin 100
         },
         "its frame 0 takes main data from before the first frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils fresh copies of the good bytes and the expectation, so no case sees
        // another's change.
        std::vector<uint8_t> bytes = good;
        Mp3Expectation e = expect;
        c.spoil(bytes, e);
        const std::string path = dir.file("checked.mp3");
        testsupport::writeFile(path, bytes);
        const std::string problem = CheckMp3(path, e);
        // An empty `says` means the check must report no problem at all.
        if (*c.says == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        }
    }
    // A path with no file behind it must be reported as unreadable.
    EXPECT_NE(CheckMp3(dir.file("missing.mp3"), expect).find("cannot be read back"), std::string::npos);
}
