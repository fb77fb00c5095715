// The WAV reader: which files it refuses, how blocks, positions and times move,
// and FileSize.
#include "audio/wav_reader.h"

#include "support/test_support.h"
#include "support/wav_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::makeWav;
using testsupport::patternBytes;
using testsupport::TempDir;
using testsupport::WavChunk;
using testsupport::WavContents;
using testsupport::writeFile;
using testsupport::writeWav;

namespace {

// A file name with a space, quotes and non-ASCII letters, as users have them.
const char kName[] = "d\xC3\xA9mo \"take\" 1.wav";

// Relies on WavContents' default format, which the seek and duration numbers below treat as 4-byte
// frames at 44100 Hz, and sets only the data. patternBytes gives bytes that can be compared after
// a read.
WavContents stereo16(size_t dataBytes)
{
    WavContents desc;
    desc.data = patternBytes(dataBytes);
    return desc;
}

// Counts the entries of /proc/self/fd, which include "." and ".." and the directory stream's own
// descriptor. The result is only compared before and after, so these constant extras cancel.
// Without /proc it returns 0 both times.
int openDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// The smallest file is 8-bit mono at 8000 Hz, so a frame is one byte and a single data byte is a
// whole frame.
TEST(WavReader, AFileOf44BytesIsRefusedAndOneOf45BytesOpens)
{
    TempDir dir;
    WavContents desc;
    desc.channels = 1;
    desc.bitsPerSample = 8;
    desc.sampleRate = 8000;
    // 44 bytes are the canonical header alone: 12 for RIFF, 24 for fmt and 8 for the data chunk's
    // header, with no data behind it.
    ASSERT_EQ(makeWav(desc).size(), 44u);
    writeWav(dir.file(kName), desc);
    EXPECT_EQ(OpenWAV(dir.file(kName).c_str(), 0, 4096), nullptr);

    desc.data = {0x9A};
    // Without this the one-byte data chunk would be padded to an even length, making the file 46
    // bytes instead of 45.
    desc.padData = false;
    ASSERT_EQ(makeWav(desc).size(), 45u);
    writeWav(dir.file(kName), desc);
    WAVHandle* h = OpenWAV(dir.file(kName).c_str(), 0, 4096);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->dataOffset, 44u);
    EXPECT_EQ(h->dataSize, 1u);
    EXPECT_EQ(h->fileSize, 45u);
    EXPECT_EQ(h->frameBytes, 1u);
    // The buffer size is the one requested, not the data size.
    EXPECT_EQ(h->bufferSize, 4096u);
    EXPECT_EQ(h->lastRead, 0u);
    ASSERT_EQ(ReadWAV(h), 1);
    EXPECT_EQ(h->buffer[0], 0x9A);
    // The byte after the returned count is 0, so the buffer past the data is cleared rather than
    // left as it was.
    EXPECT_EQ(h->buffer[1], 0);
    // A second read at the end of the data returns 0.
    EXPECT_EQ(ReadWAV(h), 0);
    CloseWAV(h);
}

// The accepted cases mark the limits: tag 1 only, 1 or 2 channels, 8 or 16 bits, 2000 to 96000 Hz,
// and a block align equal to channels x bits / 8.
TEST(WavReader, FormatChecks)
{
    struct Case {
        const char* what;
        uint16_t tag, channels, bits;
        uint32_t rate;
        int blockAlign;  // -1: channels * bits / 8
        bool accepted;
    } const cases[] = {
        {"16-bit stereo", 1, 2, 16, 44100, -1, true},
        {"16-bit mono", 1, 1, 16, 48000, -1, true},
        {"8-bit stereo", 1, 2, 8, 22050, -1, true},
        {"8-bit mono", 1, 1, 8, 11025, -1, true},
        {"lowest rate", 1, 2, 16, 2000, -1, true},
        {"88200 Hz", 1, 2, 16, 88200, -1, true},
        {"highest rate, AAC's 96000 Hz", 1, 2, 16, 96000, -1, true},
        {"floating point", 3, 2, 32, 44100, -1, false},
        {"tag 3 with 16 bits", 3, 2, 16, 44100, -1, false},
        {"extensible", 0xFFFE, 2, 16, 44100, -1, false},
        {"24 bits", 1, 2, 24, 44100, -1, false},
        {"0 bits", 1, 2, 0, 44100, -1, false},
        {"3 channels", 1, 3, 16, 44100, -1, false},
        {"0 channels", 1, 0, 16, 44100, -1, false},
        {"1999 Hz", 1, 2, 16, 1999, -1, false},
        {"96001 Hz", 1, 2, 16, 96001, -1, false},
        {"0 Hz", 1, 2, 16, 0, -1, false},
        {"block align 0", 1, 2, 16, 44100, 0, false},
        {"block align 3 for 16-bit stereo", 1, 2, 16, 44100, 3, false},
        {"block align 8 for 16-bit stereo", 1, 2, 16, 44100, 8, false},
        {"block align 2 for 8-bit mono", 1, 1, 8, 44100, 2, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavContents desc;
        desc.formatTag = c.tag;
        desc.channels = c.channels;
        desc.bitsPerSample = c.bits;
        desc.sampleRate = c.rate;
        // Only the bad block-align cases override the value the builder derives.
        if (c.blockAlign >= 0)
            desc.blockAlign = uint16_t(c.blockAlign);
        // 4000 bytes divide evenly into frames of 1, 2 or 4 bytes.
        desc.data = patternBytes(4000);
        writeWav(dir.file(kName), desc);
        WAVHandle* h = OpenWAV(dir.file(kName).c_str(), 0, 1024);
        EXPECT_EQ(h != nullptr, c.accepted);
        if (h) {
            EXPECT_EQ(h->format.wFormatTag, c.tag);
            EXPECT_EQ(h->format.nSamplesPerSec, c.rate);
            // For example, 16-bit stereo gives 2 x 16 / 8 = 4 bytes per frame.
            EXPECT_EQ(h->frameBytes, uint32_t(c.channels * c.bits / 8));
        }
        // Refused cases pass nullptr here, which CloseWAV accepts (see NullHandles).
        CloseWAV(h);
    }
}

TEST(WavReader, ChunkLayouts)
{
    // A 7-byte body is padded to 8, so this chunk takes 8 + 7 + 1 = 16 bytes in the file.
    const WavChunk oddJunk{"junk", patternBytes(7), {}, true};
    const WavChunk list{"LIST", patternBytes(30), {}, true};
    struct Case {
        const char* what;
        WavContents desc;
        bool accepted;
        uint32_t dataOffset;
    };
    std::vector<Case> cases;
    cases.push_back({"canonical", stereo16(400), true, 44});
    {
        WavContents s = stereo16(400);
        s.beforeFmt = {oddJunk};
        s.betweenFmtAndData = {list, oddJunk};
        // 12 (RIFF header) + 16 (padded junk) + 24 (fmt) + 38 (LIST, 8 + 30) + 16 (junk again) + 8
        // (data header) = 114.
        cases.push_back({"other chunks, odd ones padded", s, true, 12 + 16 + 24 + 38 + 16 + 8});
    }
    {
        WavContents s = stereo16(400);
        s.fmtExtraSize = true;
        // An 18-byte fmt body makes that chunk 26 bytes, so the data starts at 46 instead of 44.
        cases.push_back({"18-byte fmt", s, true, 46});
    }
    {
        WavContents s = stereo16(400);
        s.dataBeforeFmt = true;
        cases.push_back({"data before fmt", s, false, 0});
    }
    {
        WavContents s = stereo16(400);
        s.formType = "AVI ";
        cases.push_back({"another RIFF form", s, false, 0});
    }
    {
        WavContents s = stereo16(400);
        s.riffId = "RIFX";
        cases.push_back({"not RIFF", s, false, 0});
    }
    {
        WavContents s = stereo16(400);
        s.betweenFmtAndData = {WavChunk{"dat ", patternBytes(400), {}, true}};
        s.padData = true;
        // The "dat " chunk, 8 + 400 bytes, must be skipped whole, so "data" begins at 44 + 408 =
        // 452.
        cases.push_back({"a look-alike id is skipped", s, true, 44 + 408});
    }
    {
        // The "data" chunk lies outside the RIFF chunk that its size declares.
        WavContents s = stereo16(400);
        // 4 + 24 covers the form type and the fmt chunk, so the RIFF chunk ends at byte 36,
        // exactly where the "data" header begins.
        s.riffDeclaredSize = 4 + 24;
        cases.push_back({"data outside RIFF", s, false, 0});
    }
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeWav(dir.file(kName), c.desc);
        WAVHandle* h = OpenWAV(dir.file(kName).c_str(), 0, 1024);
        // ASSERT, not EXPECT, so a wrongly accepted file stops the test before its reads are
        // checked.
        ASSERT_EQ(h != nullptr, c.accepted);
        if (h) {
            EXPECT_EQ(h->dataOffset, c.dataOffset);
            EXPECT_EQ(h->dataSize, 400u);
            // Every accepted layout has 400 bytes of data, which fit one 1024-byte read.
            ASSERT_EQ(ReadWAV(h), 400);
            EXPECT_EQ(std::vector<uint8_t>(h->buffer, h->buffer + 400), patternBytes(400));
        }
        CloseWAV(h);
    }
}

TEST(WavReader, OtherFilesAreRefused)
{
    TempDir dir;
    // No fmt chunk, only data.
    writeFile(dir.file("no fmt.wav"), testsupport::makeRiff({WavChunk{"data", patternBytes(100), {}, true}}));
    // No data chunk after fmt.
    WavContents s = stereo16(0);
    // fmt is followed only by a LIST chunk, so no data chunk is ever found.
    writeFile(dir.file("no data.wav"),
              testsupport::makeRiff({testsupport::fmtChunk(s), WavChunk{"LIST", patternBytes(100), {}, true}}));
    // A RIFF chunk whose "fmt " is cut short by the end of the file.
    std::vector<uint8_t> cut = makeWav(stereo16(100));
    // This keeps the 12-byte RIFF header, the 8-byte fmt header and 10 of the fmt body's 16 bytes.
    cut.resize(12 + 8 + 10);
    // 40 zeros make the file 70 bytes, above the 45-byte minimum, so its length alone does not
    // refuse it.
    cut.insert(cut.begin(), 40, 0);  // long enough, behind a chunk of zeros before the RIFF
    writeFile(dir.file("cut fmt.wav"), cut);
    // 200 bytes with no RIFF id at all.
    writeFile(dir.file("text.wav"), std::vector<uint8_t>(200, 'x'));
    ::mkdir(dir.file("folder.wav").c_str(), 0700);
    // missing.wav is never written, so it covers a path that does not exist.
    for (const char* name : {"no fmt.wav", "no data.wav", "cut fmt.wav", "text.wav", "folder.wav", "missing.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OpenWAV(dir.file(name).c_str(), 0, 1024), nullptr);
    }
    EXPECT_EQ(OpenWAV(nullptr, 0, 1024), nullptr);

    writeWav(dir.file(kName), stereo16(400));
    // The file is valid, so only the buffer size of 0 (and then -1) decides these refusals.
    EXPECT_EQ(OpenWAV(dir.file(kName).c_str(), 0, 0), nullptr) << "a read buffer of no bytes";
    EXPECT_EQ(OpenWAV(dir.file(kName).c_str(), 0, -1), nullptr);
}

TEST(WavReader, RefusalsLeaveNothingOpen)
{
    TempDir dir;
    WavContents bad = stereo16(400);
    // 100 Hz is below the 2000 Hz minimum that FormatChecks shows.
    bad.sampleRate = 100;
    writeWav(dir.file("bad.wav"), bad);
    WavContents noData = stereo16(400);
    // fmt after data is refused, as in ChunkLayouts.
    noData.dataBeforeFmt = true;
    writeWav(dir.file("late fmt.wav"), noData);
    writeWav(dir.file(kName), stereo16(400));
    // Twenty rounds of four calls each: a single descriptor leaked by any one call would raise the
    // count by 20.
    const int before = openDescriptors();
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(OpenWAV(dir.file("bad.wav").c_str(), 0, 1024), nullptr);
        EXPECT_EQ(OpenWAV(dir.file("late fmt.wav").c_str(), 0, 1024), nullptr);
        EXPECT_EQ(OpenWAV(dir.file(kName).c_str(), 0, 0), nullptr);
        // A successful open is closed at once, so CloseWAV must release everything OpenWAV took.
        CloseWAV(OpenWAV(dir.file(kName).c_str(), 0, 1024));
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(WavReader, SixteenByteFmtTakesTheNextTwoBytesAsExtraSize)
{
    TempDir dir;
    writeWav(dir.file(kName), stereo16(400));
    WAVHandle* h = OpenWAV(dir.file(kName).c_str(), 0, 1024);
    ASSERT_NE(h, nullptr);
    // With a 16-byte fmt body, cbSize is read from the next two bytes, which in the canonical
    // layout are the first two of the "data" id, read little-endian: 'd' low and 'a' high.
    EXPECT_EQ(h->format.cbSize, uint16_t('d' | 'a' << 8));
    CloseWAV(h);
}

// 100000 bytes of data read in blocks of 65536, with or without a chunk after the data.
TEST(WavReader, BlockReadsStopAtTheEndOfTheData)
{
    const std::vector<uint8_t> data = patternBytes(100000);
    for (bool chunkAfter : {true, false}) {
        SCOPED_TRACE(chunkAfter ? "a LIST chunk after the data" : "the data ends the file");
        TempDir dir;
        WavContents desc;
        desc.data = data;
        // 200 bytes, an even count, so the LIST chunk takes 208 bytes with no padding.
        std::vector<uint8_t> listBody(200, 0xEE);
        if (chunkAfter)
            desc.afterData = {WavChunk{"LIST", listBody, {}, true}};
        writeWav(dir.file(kName), desc);
        WAVHandle* h = OpenWAV(dir.file(kName).c_str(), 0, 65536);
        ASSERT_NE(h, nullptr);
        // 44 + 100000, plus 8 + 200 for the LIST chunk when there is one.
        EXPECT_EQ(h->fileSize, 44u + 100000u + (chunkAfter ? 208u : 0u));

        // The first read fills the whole 65536-byte buffer from the data.
        ASSERT_EQ(ReadWAV(h), 65536);
        EXPECT_EQ(h->lastRead, 65536u);
        EXPECT_EQ(h->position, 65536u);
        EXPECT_EQ(std::memcmp(h->buffer, data.data(), 65536), 0);

        // 100000 - 65536 = 34464 bytes of data are left.
        ASSERT_EQ(ReadWAV(h), 34464);
        // lastRead counts the bytes taken from the file, including the 208 LIST bytes that follow
        // the data, while the return value stops at the data's end.
        EXPECT_EQ(h->lastRead, chunkAfter ? 34464u + 208u : 34464u);
        EXPECT_EQ(h->position, 100000u);
        EXPECT_EQ(std::memcmp(h->buffer, data.data() + 65536, 34464), 0);
        // Past the returned count: what followed the data in the file, then zeros.
        const uint8_t* tail = h->buffer + 34464;
        size_t zerosFrom = 0;
        if (chunkAfter) {
            EXPECT_EQ(std::memcmp(tail, "LIST", 4), 0);
            // The low byte of the little-endian chunk size, 200.
            EXPECT_EQ(tail[4], 200);
            EXPECT_EQ(std::vector<uint8_t>(tail + 8, tail + 208), listBody);
            zerosFrom = 208;
        }
        // The rest of the buffer is zero, so the first block's bytes do not remain behind the
        // short read.
        EXPECT_EQ(std::vector<uint8_t>(tail + zerosFrom, tail + (65536 - 34464)),
                  std::vector<uint8_t>(65536 - 34464 - zerosFrom, 0));
        // 100000 / 4 = 25000 frames; 25000 / 44100 x 10^7 = 5668934.24, truncated.
        EXPECT_EQ(h->time, 5668934);  // 25000 frames at 44100 Hz

        // At the end, reads return 0 and leave position where it was, however often they are
        // repeated.
        EXPECT_EQ(ReadWAV(h), 0);
        EXPECT_EQ(h->position, 100000u);
        EXPECT_EQ(ReadWAV(h), 0);
        CloseWAV(h);
    }
}

TEST(WavReader, AFileShorterThanItsDataChunkIsReadUntilItEnds)
{
    TempDir dir;
    WavContents desc = stereo16(1000);
    // The declared data runs far past the 1000 bytes the file holds.
    desc.dataDeclaredSize = 100000;
    // 4 + 24 + 8 + 100000: the RIFF size matches the declared data, so the file is not refused as
    // data outside RIFF.
    desc.riffDeclaredSize = 100036;
    writeWav(dir.file(kName), desc);
    WAVHandle* h = OpenWAV(dir.file(kName).c_str(), 0, 4096);
    ASSERT_NE(h, nullptr);
    // dataSize keeps the declared size, not what the file really holds.
    EXPECT_EQ(h->dataSize, 100000u);
    // The read stops at the end of the file: 1000 bytes, less than the 4096-byte buffer.
    EXPECT_EQ(ReadWAV(h), 1000);
    EXPECT_EQ(ReadWAV(h), 0);
    EXPECT_EQ(h->position, 1000u);
    CloseWAV(h);
}

TEST(WavReader, Seeks)
{
    TempDir dir;
    // Two seconds at 176400 bytes a second (44100 Hz x 4-byte frames). Times below are in units of
    // 10^-7 s.
    const std::vector<uint8_t> data = patternBytes(2 * 176400);
    WavContents desc;
    desc.data = data;
    writeWav(dir.file(kName), desc);
    WAVHandle* h = OpenWAV(dir.file(kName).c_str(), 0, 4096);
    ASSERT_NE(h, nullptr);

    struct Case {
        int64_t time;
        int32_t position;
    } const cases[] = {
        {10000000, 176400},  // one second
        {5, 0},              // less than a frame
        {400, 4},            // 7.056 bytes, down to a whole frame
        {15000000, 264600},
        {-1, 0},  // before the start
        {-10000000, 0},
        {20000000, 352800},  // exactly the end is accepted
        {20000001, 352800},  // still the end once rounded to a frame
        {20000227, 0},       // one frame past the end
        {30000000, 0},       // past the end
        // 2^32 + 400 bytes: the whole value counts, not its low 32 bits.
        {int64_t((4294967296.0 + 400.0) / 176400.0 * 10000000.0), 0},
        {INT64_MAX, 0},
        {INT64_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(SeekWAV(h, c.time), c.position);
        EXPECT_EQ(h->position, uint32_t(c.position));
        // Even when the position falls back to 0, time reports the requested value, not the byte
        // position.
        EXPECT_EQ(h->time, c.time) << "the requested time is kept";
        const int32_t got = ReadWAV(h);
        // ReadWAV returns the smaller of what is left and the 4096-byte buffer, and 0 at exactly
        // the end.
        const int32_t left = 352800 - c.position;
        ASSERT_EQ(got, left < 4096 ? left : 4096);
        if (got > 0) {
            EXPECT_EQ(std::memcmp(h->buffer, data.data() + c.position, size_t(got)), 0);
        }
    }
    CloseWAV(h);
}

TEST(WavReader, OpenStartsAtTheGivenTime)
{
    TempDir dir;
    const std::vector<uint8_t> data = patternBytes(2 * 176400);
    WavContents desc;
    desc.data = data;
    writeWav(dir.file(kName), desc);
    // 10000000 is one second (byte 176400). -5 and 50000000 (5 s, past the 2 s of data) start at
    // 0, as SeekWAV does.
    for (int64_t start : {int64_t(0), int64_t(10000000), int64_t(-5), int64_t(50000000)}) {
        SCOPED_TRACE(start);
        WAVHandle* h = OpenWAV(dir.file(kName).c_str(), start, 1000);
        ASSERT_NE(h, nullptr);
        const uint32_t expected = start == 10000000 ? 176400 : 0;
        EXPECT_EQ(h->position, expected);
        // time is the requested start even when the position falls back to 0.
        EXPECT_EQ(h->time, start);
        ASSERT_EQ(ReadWAV(h), 1000);
        EXPECT_EQ(std::memcmp(h->buffer, data.data() + expected, 1000), 0);
        CloseWAV(h);
    }
}

TEST(WavReader, DurationsAndTimes)
{
    // The duration is (1 / rate) x 10^7 x frames and the time (frames / rate) x 10^7,
    // both truncated: the two orders part by one unit for some lengths.
    struct Case {
        uint16_t channels, bits;
        uint32_t rate, dataBytes;
        int64_t duration, timeAtEnd;
    } const cases[] = {
        {2, 16, 44100, 176400, 10000000, 10000000},
        {1, 8, 8000, 8000, 10000000, 10000000},
        {1, 16, 22050, 1000, 226757, 226757},  // 500 frames: 226757.37 truncated
        {2, 8, 2000, 3, 5000, 5000},           // a part frame does not count
        {2, 16, 88200, 352803, 10000000, 10000000},
        {1, 16, 48000, 18, 1874, 1875},  // 9 frames
        {1, 8, 8000, 43, 53750, 53749},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.bits << "bit " << c.rate << "Hz " << c.dataBytes
                                        << " bytes");
        WavContents desc;
        desc.channels = c.channels;
        desc.bitsPerSample = c.bits;
        desc.sampleRate = c.rate;
        desc.data = patternBytes(c.dataBytes);
        writeWav(dir.file(kName), desc);
        WAVHandle* h = OpenWAV(dir.file(kName).c_str(), 0, 65536);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->duration, c.duration);
        // Read until ReadWAV returns 0, so position and time show the end of the data.
        while (ReadWAV(h) > 0) {}
        // position counts every byte read, a part frame included (3 or 352803), while time counts
        // whole frames only.
        EXPECT_EQ(h->position, c.dataBytes);
        EXPECT_EQ(h->time, c.timeAtEnd);
        CloseWAV(h);
    }
}

// Null handles read and seek as 0, and closing one does nothing.
TEST(WavReader, NullHandles)
{
    EXPECT_EQ(ReadWAV(nullptr), 0);
    EXPECT_EQ(SeekWAV(nullptr, 10000000), 0);
    CloseWAV(nullptr);
}

TEST(FileSize, SizesOfFiles)
{
    TempDir dir;
    writeFile(dir.file("empty file"), {});
    writeFile(dir.file(kName), patternBytes(12345));
    ::mkdir(dir.file("a folder").c_str(), 0700);
    // Empty, missing, a folder and null all give 0, so 0 cannot tell an empty file from a failure.
    EXPECT_EQ(FileSize(dir.file("empty file").c_str()), 0u);
    EXPECT_EQ(FileSize(dir.file("missing").c_str()), 0u);
    EXPECT_EQ(FileSize(dir.file("a folder").c_str()), 0u);
    EXPECT_EQ(FileSize(dir.file(kName).c_str()), 12345u);
    EXPECT_EQ(FileSize(nullptr), 0u);
}

// Sparse files stand for files too large for 32-bit sizes.
TEST(FileSize, FilesOf4GiBAndMoreAreRefused)
{
    TempDir dir;
    const std::string path = dir.file(kName);
    writeWav(path, stereo16(400));
    struct Case {
        // Sizes above 32 bits need the 64-bit off_t that truncate takes.
        off_t size;
        uint32_t fileSize;
    } const cases[] = {
        {off_t(0xFFFFFFFFll), 0xFFFFFFFFu},
        {off_t(0x100000000ll), 0},
        {off_t(0x100000000ll + 44 + 400), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // truncate extends the WAV with a hole, so no disk space is used for the large sizes.
        if (::truncate(path.c_str(), c.size) != 0)
            GTEST_SKIP() << "this file system cannot make a sparse file of " << c.size << " bytes";
        EXPECT_EQ(FileSize(path.c_str()), c.fileSize);
        WAVHandle* h = OpenWAV(path.c_str(), 0, 1024);
        // OpenWAV refuses a file exactly when FileSize reports 0 for it.
        EXPECT_EQ(h != nullptr, c.fileSize != 0);
        CloseWAV(h);
    }
}

// Opening for reading and updating is what refuses them; root may do that anyway.
// Run as a user without privileges: root may open a read-only file for updating.
TEST(ReadOnlyFiles, AReadOnlyWavIsRefusedAndItsSizeIs0)
{
    TempDir dir;
    // 0755 lets the unprivileged user enter the temporary folder.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    const std::string wav = dir.file(kName);
    writeWav(wav, stereo16(400));
    const std::string other = dir.file("other.bin");
    writeFile(other, patternBytes(500));
    // Both calls run in one unprivileged child, and their outcome comes back as one string, so a
    // single comparison covers both.
    auto asUser = [&] {
        return testsupport::RunUnprivileged([&] {
            WAVHandle* h = OpenWAV(wav.c_str(), 0, 1024);
            if (h)
                CloseWAV(h);
            return std::string(h ? "opened" : "refused") + ", size " + std::to_string(FileSize(other.c_str()));
        });
    };
    // Read-only for everyone: the WAV is refused and the other file's size reads as 0.
    ASSERT_EQ(::chmod(wav.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(other.c_str(), 0444), 0);
    EXPECT_EQ(asUser(), "refused, size 0");
    // The same files made writable again: the WAV opens and the size is 500.
    ASSERT_EQ(::chmod(wav.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(other.c_str(), 0666), 0);
    EXPECT_EQ(asUser(), "opened, size 500") << "the same files open once they are writable";
}

}  // namespace
