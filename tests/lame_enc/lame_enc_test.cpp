// lame_enc.so as a host binds it: loaded from the program folder, entry points by
// name. The MP3s it makes are decoded with libmpg123.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lame_enc/blade_enc.h"
#include "mp3_decode.h"
#include "support/test_support.h"

// Declared here for posix_spawnp, so nm runs with this process's environment and is found through
// its PATH.
extern char** environ;

namespace {

// Joined with the compile-time BRISKTUNE_BIN_DIR literal, so the test loads the module from the
// build's program folder rather than through the library search path.
const char* kModule = BRISKTUNE_BIN_DIR "/lame_enc.so";

// Holds one dlopen handle and the eight entry points looked up in it; each fixture test gets a
// fresh load, and the handle is released when the fixture goes away.
struct Module {
    Module()
    {
        // RTLD_NOW resolves every undefined symbol at load time, so a module with a missing
        // dependency fails here and not at its first call; RTLD_LOCAL keeps its symbols out of the
        // global namespace.
        handle = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        // A name the module does not export leaves its pointer null; complete() is what turns that
        // into a test failure.
        init = reinterpret_cast<BEINITSTREAM>(dlsym(handle, "beInitStream"));
        encode = reinterpret_cast<BEENCODECHUNK>(dlsym(handle, "beEncodeChunk"));
        deinit = reinterpret_cast<BEDEINITSTREAM>(dlsym(handle, "beDeinitStream"));
        close = reinterpret_cast<BECLOSESTREAM>(dlsym(handle, "beCloseStream"));
        version = reinterpret_cast<BEVERSION>(dlsym(handle, "beVersion"));
        vbrHeader = reinterpret_cast<BEWRITEVBRHEADER>(dlsym(handle, "beWriteVBRHeader"));
        infoTag = reinterpret_cast<BEWRITEINFOTAG>(dlsym(handle, "beWriteInfoTag"));
        tagFrame = reinterpret_cast<BEINFOTAG>(dlsym(handle, "beInfoTag"));
    }
    ~Module()
    {
        if (handle)
            dlclose(handle);
    }
    // True only when all eight lookups succeeded, so no test calls through a null pointer.
    bool complete() const { return init && encode && deinit && close && version && vbrHeader && infoTag && tagFrame; }
    void* handle = nullptr;
    BEINITSTREAM init = nullptr;
    BEENCODECHUNK encode = nullptr;
    BEDEINITSTREAM deinit = nullptr;
    BECLOSESTREAM close = nullptr;
    BEVERSION version = nullptr;
    BEWRITEVBRHEADER vbrHeader = nullptr;
    BEWRITEINFOTAG infoTag = nullptr;
    BEINFOTAG tagFrame = nullptr;
};

// The configuration the MP3 driver of tonekit makes.
BE_CONFIG driverConfig(uint32_t bitrate, int32_t header)
{
    BE_CONFIG c;
    // Zeroing first leaves every field not set below, btReserved included, at 0, which the refusal
    // table relies on when it changes one field at a time.
    std::memset(&c, 0, sizeof c);
    c.dwConfig = BE_CONFIG_LAME;
    c.dwStructVersion = 1;
    // 331 is the packed sizeof(BE_CONFIG) that LayoutIsTheLhv1OneBytePacked checks; the "struct
    // size" row shows other sizes are refused.
    c.dwStructSize = 331;
    c.dwSampleRate = 44100;
    c.nMode = BE_MP3_MODE_STEREO;
    c.dwBitrate = bitrate;
    c.nPreset = LQP_CBR;
    c.dwMpegVersion = MPEG1;
    c.bOriginal = 1;
    // Nonzero asks for the tag frame; encodeFile then calls beWriteInfoTag after closing the
    // stream.
    c.bWriteVBRHeader = header;
    c.bNoRes = 1;
    return c;
}

class LameEnc : public ::testing::Test {
protected:
    // dlerror reports the most recent dl failure, either the dlopen or the last missing symbol, to
    // explain which part was absent.
    void SetUp() override { ASSERT_TRUE(module.complete()) << kModule << ": " << dlerror(); }

    // Encodes the interleaved samples the way a host does; returns the file's path.
    std::string encodeFile(BE_CONFIG config, const std::vector<int16_t>& pcm, const std::string& name)
    {
        const std::string path = dir.file(name);
        uint32_t samples = 0, size = 0;
        HBE_STREAM stream = nullptr;
        // init writes how many int16 values one encode call takes (interleaved, so 2304 for
        // stereo) and how large the output buffer must be; both size the loop below.
        EXPECT_EQ(module.init(&config, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
        // A failed init leaves no stream, and the path is returned without the file being created.
        if (!stream)
            return path;
        // "wb+" creates or truncates the file, so reruns in the same folder never append to old
        // output.
        FILE* f = std::fopen(path.c_str(), "wb+");
        EXPECT_NE(f, nullptr);
        std::vector<uint8_t> mp3(size);
        // Steps by the chunk size and gives the last call the remainder: 88200 values in
        // 2304-value chunks are 38 full chunks and a final one of 648 values.
        for (size_t at = 0; at < pcm.size(); at += samples) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(samples, pcm.size() - at));
            uint32_t made = 0;
            EXPECT_EQ(module.encode(stream, n, pcm.data() + at, mp3.data(), &made), BE_ERR_SUCCESSFUL);
            // No call may write more than the size init reported, or mp3 would have been overrun.
            EXPECT_LE(made, size);
            std::fwrite(mp3.data(), 1, made, f);
        }
        uint32_t made = 0;
        // Flushes the frames LAME still holds; after this the stream takes no more samples.
        EXPECT_EQ(module.deinit(stream, mp3.data(), &made), BE_ERR_SUCCESSFUL);
        std::fwrite(mp3.data(), 1, made, f);
        // The file is closed before the tag is written so that every buffered byte is in it when
        // beWriteInfoTag opens it by path.
        std::fclose(f);
        // With a tag wanted, close does not free the stream yet; beWriteInfoTag below ends it, as
        // TaggedStreamOutlivesCloseUntilTheTagIsWritten checks.
        EXPECT_EQ(module.close(stream), BE_ERR_SUCCESSFUL);
        if (config.bWriteVBRHeader) {
            EXPECT_EQ(module.infoTag(stream, path.c_str()), BE_ERR_SUCCESSFUL);
        }
        return path;
    }

    Module module;
    testsupport::TempDir dir;
};

// Builds the test signal as int16 samples at 44.1 kHz: interleaved stereo, or the left channel
// alone when mono is asked for.
std::vector<int16_t> tone(double frequency, size_t frames, int channels)
{
    const std::vector<uint8_t> bytes = mp3test::stereoTone(frequency, 44100, frames);
    std::vector<int16_t> stereo(frames * 2);
    // The copy relies on stereoTone returning frames × 4 bytes, two 16-bit samples a frame.
    std::memcpy(stereo.data(), bytes.data(), bytes.size());
    if (channels == 2)
        return stereo;
    // Taking every even index keeps the left channel: frames = 44100 gives 44100 mono samples out
    // of 88200 stereo ones.
    std::vector<int16_t> mono(frames);
    for (size_t i = 0; i < frames; ++i)
        mono[i] = stereo[2 * i];
    return mono;
}

// Checks the byte layout hosts compile against: every field takes 4 bytes with no padding between,
// except nQuality's 2, so btReserved starts at 94.
TEST(BeConfig, LayoutIsTheLhv1OneBytePacked)
{
    const struct {
        size_t offset, expected;
        const char* name;
    } table[] = {
        {offsetof(BE_CONFIG, dwConfig), 0, "dwConfig"},
        {offsetof(BE_CONFIG, dwStructVersion), 4, "dwStructVersion"},
        {offsetof(BE_CONFIG, dwStructSize), 8, "dwStructSize"},
        {offsetof(BE_CONFIG, dwSampleRate), 12, "dwSampleRate"},
        {offsetof(BE_CONFIG, dwReSampleRate), 16, "dwReSampleRate"},
        {offsetof(BE_CONFIG, nMode), 20, "nMode"},
        {offsetof(BE_CONFIG, dwBitrate), 24, "dwBitrate"},
        {offsetof(BE_CONFIG, dwMaxBitrate), 28, "dwMaxBitrate"},
        {offsetof(BE_CONFIG, nPreset), 32, "nPreset"},
        {offsetof(BE_CONFIG, dwMpegVersion), 36, "dwMpegVersion"},
        {offsetof(BE_CONFIG, dwPsyModel), 40, "dwPsyModel"},
        {offsetof(BE_CONFIG, dwEmphasis), 44, "dwEmphasis"},
        {offsetof(BE_CONFIG, bPrivate), 48, "bPrivate"},
        {offsetof(BE_CONFIG, bCRC), 52, "bCRC"},
        {offsetof(BE_CONFIG, bCopyright), 56, "bCopyright"},
        {offsetof(BE_CONFIG, bOriginal), 60, "bOriginal"},
        {offsetof(BE_CONFIG, bWriteVBRHeader), 64, "bWriteVBRHeader"},
        {offsetof(BE_CONFIG, bEnableVBR), 68, "bEnableVBR"},
        {offsetof(BE_CONFIG, nVBRQuality), 72, "nVBRQuality"},
        {offsetof(BE_CONFIG, dwVbrAbr_bps), 76, "dwVbrAbr_bps"},
        {offsetof(BE_CONFIG, nVbrMethod), 80, "nVbrMethod"},
        {offsetof(BE_CONFIG, bNoRes), 84, "bNoRes"},
        {offsetof(BE_CONFIG, bStrictIso), 88, "bStrictIso"},
        {offsetof(BE_CONFIG, nQuality), 92, "nQuality"},
        {offsetof(BE_CONFIG, btReserved), 94, "btReserved"},
    };
    for (const auto& row : table)
        EXPECT_EQ(row.offset, row.expected) << row.name;
    // With btReserved at 94, a total of 331 leaves it 237 bytes.
    EXPECT_EQ(sizeof(BE_CONFIG), 331u);
}

// Lists the module's defined dynamic symbols with nm through a pipe and compares them with the
// eight entry points, so no helper is exported.
TEST(LameEncModule, ExportsOnlyTheEntryPoints)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to the pipe's write end, and its copy of the read end is
    // closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char nm[] = "nm";
    char dynamic[] = "-D";
    char defined[] = "--defined-only";
    char format[] = "--format=posix";
    std::string module = kModule;
    char* argv[] = {nm, dynamic, defined, format, module.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "nm", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read sees end-of-file once nm exits; with it open
    // the loop would block.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The captured text goes into the failure message when nm cannot run or fails.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;

    std::set<std::string> names;
    size_t at = 0;
    // Each posix line reads "name type value size"; the name runs to the first space and the type
    // follows it.
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        // A last line without '\n' ends the loop by moving at to the text's end.
        at = end == std::string::npos ? text.size() : end + 1;
        const size_t space = line.find(' ');
        // Absolute symbols (the version node) are not functions or data.
        if (space != std::string::npos && line.compare(space, 3, " A ") != 0)
            names.insert(line.substr(0, space));
    }
    EXPECT_EQ(names, (std::set<std::string>{"beCloseStream", "beDeinitStream", "beEncodeChunk", "beInfoTag",
                                            "beInitStream", "beVersion", "beWriteInfoTag", "beWriteVBRHeader"}));
}

// Stereo modes count both channels, so 2 × 1152 values per chunk; both buffer sizes fit 1.25 ×
// samples + 7200, e.g. 1.25 × 2304 + 7200 = 10080.
TEST_F(LameEnc, InitReportsChunkAndBufferSizes)
{
    const struct {
        int32_t mode;
        uint32_t samples;
        uint32_t buffer;
    } table[] = {{BE_MP3_MODE_STEREO, 2304, 10080}, {BE_MP3_MODE_JSTEREO, 2304, 10080}, {BE_MP3_MODE_MONO, 1152, 8640}};
    for (const auto& row : table) {
        BE_CONFIG c = driverConfig(128, 0);
        c.nMode = row.mode;
        // Starting at 1 shows that init overwrote them.
        uint32_t samples = 1, size = 1;
        HBE_STREAM stream = nullptr;
        ASSERT_EQ(module.init(&c, &samples, &size, &stream), BE_ERR_SUCCESSFUL) << row.mode;
        EXPECT_EQ(samples, row.samples);
        EXPECT_EQ(size, row.buffer);
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(module.close(stream), BE_ERR_SUCCESSFUL);
    }
}

// Encodes one second of 1000 Hz at four bitrates with and without a tag, and checks after decoding
// that each driver setting shows in the frames.
TEST_F(LameEnc, DriverSettingsReachTheMp3)
{
    const std::vector<int16_t> pcm = tone(1000.0, 44100, 2);
    for (uint32_t bitrate : {32u, 64u, 128u, 256u}) {
        for (int32_t header : {0, 1}) {
            const std::string path =
                encodeFile(driverConfig(bitrate, header), pcm,
                           "tone " + std::to_string(bitrate) + "-" + std::to_string(header) + ".mp3");
            const mp3test::DecodedMp3 mp3 = mp3test::decodeMp3(path);
            ASSERT_TRUE(mp3.ok) << mp3.error;
            EXPECT_EQ(mp3.rate, 44100);
            EXPECT_EQ(mp3.channels, 2);
            EXPECT_EQ(mp3.mode, MPG123_M_STEREO) << "plain stereo, not joint";
            EXPECT_EQ(mp3.version, MPG123_1_0);
            EXPECT_EQ(mp3.bitrate, static_cast<int>(bitrate));
            EXPECT_EQ(mp3.vbr, MPG123_CBR);
            EXPECT_TRUE(mp3.sameHeaderEverywhere);
            EXPECT_TRUE(mp3.flags & MPG123_ORIGINAL);
            EXPECT_FALSE(mp3.flags & MPG123_COPYRIGHT);
            EXPECT_FALSE(mp3.flags & MPG123_CRC);
            // A 104-byte frame (32 kbit/s at 44.1 kHz) cannot hold LAME's tag: LAME
            // leaves it out there, and the module writes none.
            const bool tagged = header != 0 && bitrate > 32;
            EXPECT_EQ(mp3test::startsWithInfoTag(path), tagged) << bitrate;
            // The frequency is measured over samples 4410 to 39690, leaving out 0.1 s at each end
            // of the second.
            EXPECT_NEAR(mp3test::toneFrequency(mp3.samples, 2, 0, 4410, 39690, 44100), 1000.0, 10.0);
            if (tagged) {
                EXPECT_EQ(mp3.frames(), 44100u);  // the tag lets the decoder trim exactly
            } else {
                // Without a tag nothing tells the decoder what to trim, and the check allows up to
                // three 1152-sample frames more than went in.
                EXPECT_GE(mp3.frames(), 44100u);
                EXPECT_LE(mp3.frames(), 44100u + 3 * 1152);
            }
        }
    }
}

TEST_F(LameEnc, OtherFieldsReachTheMp3Too)
{
    BE_CONFIG c = driverConfig(128, 0);
    c.nMode = BE_MP3_MODE_MONO;
    c.bOriginal = 0;
    c.bCopyright = 1;
    c.bCRC = 1;
    const mp3test::DecodedMp3 mono = mp3test::decodeMp3(encodeFile(c, tone(440.0, 44100, 1), "mono.mp3"));
    ASSERT_TRUE(mono.ok) << mono.error;
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.mode, MPG123_M_MONO);
    EXPECT_FALSE(mono.flags & MPG123_ORIGINAL);
    EXPECT_TRUE(mono.flags & MPG123_COPYRIGHT);
    EXPECT_TRUE(mono.flags & MPG123_CRC);
    // The tolerance is 1%, as 10 Hz is of 1000 Hz in the test above.
    EXPECT_NEAR(mp3test::toneFrequency(mono.samples, 1, 0, 4410, 39690, 44100), 440.0, 4.4);

    BE_CONFIG j = driverConfig(128, 0);
    j.nMode = BE_MP3_MODE_JSTEREO;
    const mp3test::DecodedMp3 joint = mp3test::decodeMp3(encodeFile(j, tone(440.0, 44100, 2), "joint.mp3"));
    ASSERT_TRUE(joint.ok) << joint.error;
    EXPECT_EQ(joint.mode, MPG123_M_JOINT);

    BE_CONFIG v = driverConfig(32, 1);
    v.bEnableVBR = 1;
    // LQP_NOPRESET, because the CBR preset together with VBR is one of the refused configurations.
    v.nPreset = LQP_NOPRESET;
    v.nVBRQuality = 4;
    v.nVbrMethod = VBR_METHOD_NEW;
    v.dwMaxBitrate = 320;
    const mp3test::DecodedMp3 vbr = mp3test::decodeMp3(encodeFile(v, tone(440.0, 44100, 2), "vbr.mp3"));
    ASSERT_TRUE(vbr.ok) << vbr.error;
    EXPECT_EQ(vbr.vbr, MPG123_VBR);
}

// Each row changes one field of a valid driver configuration and names the code init must return
// for it.
TEST_F(LameEnc, BadConfigurationsAreRefusedWithTheirCodes)
{
    struct Row {
        const char* what;
        void (*change)(BE_CONFIG&);
        BE_ERR expected;
    } table[] = {
        {"old MP3 layout", [](BE_CONFIG& c) { c.dwConfig = BE_CONFIG_MP3; }, BE_ERR_INVALID_FORMAT},
        {"unknown layout", [](BE_CONFIG& c) { c.dwConfig = 7; }, BE_ERR_INVALID_FORMAT},
        {"struct size", [](BE_CONFIG& c) { c.dwStructSize = 100; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"struct version", [](BE_CONFIG& c) { c.dwStructVersion = 0; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"no sample rate", [](BE_CONFIG& c) { c.dwSampleRate = 0; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"mode", [](BE_CONFIG& c) { c.nMode = 9; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"bitrate not in MPEG-1", [](BE_CONFIG& c) { c.dwBitrate = 100; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"bitrate MPEG-2 only", [](BE_CONFIG& c) { c.dwBitrate = 8; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"no bitrate", [](BE_CONFIG& c) { c.dwBitrate = 0; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"MPEG version", [](BE_CONFIG& c) { c.dwMpegVersion = 5; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"MPEG-2 at 44.1 kHz", [](BE_CONFIG& c) { c.dwMpegVersion = MPEG2; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"preset", [](BE_CONFIG& c) { c.nPreset = 999; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"CBR preset with VBR", [](BE_CONFIG& c) { c.bEnableVBR = 1; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"quality 10", [](BE_CONFIG& c) { c.nQuality = 0xF50A; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"emphasis", [](BE_CONFIG& c) { c.dwEmphasis = 2; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
    };
    for (const Row& row : table) {
        BE_CONFIG c = driverConfig(128, 0);
        row.change(c);
        uint32_t samples = 1, size = 1;
        // The stream starts non-null, and samples and size at 1, so the checks below see that a
        // refused init clears all three outputs.
        HBE_STREAM stream = reinterpret_cast<HBE_STREAM>(&c);
        EXPECT_EQ(module.init(&c, &samples, &size, &stream), row.expected) << row.what;
        EXPECT_EQ(samples, 0u) << row.what;
        EXPECT_EQ(size, 0u) << row.what;
        EXPECT_EQ(stream, nullptr) << row.what;
    }
    uint32_t samples = 0, size = 0;
    HBE_STREAM stream = nullptr;
    // A null configuration gets the parameters code, not the format one.
    EXPECT_EQ(module.init(nullptr, &samples, &size, &stream), BE_ERR_INVALID_FORMAT_PARAMETERS);
    // A valid quality byte is taken.
    BE_CONFIG q = driverConfig(128, 0);
    // Same high byte as the refused "quality 10" row, with a low byte of 2 instead of 10.
    q.nQuality = 0xFD02;
    ASSERT_EQ(module.init(&q, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(module.close(stream), BE_ERR_SUCCESSFUL);
}

// Walks one stream through bad calls and the order rules: a flushed stream takes neither a second
// flush nor more samples, but can still be closed.
TEST_F(LameEnc, StreamCallsCheckTheirArguments)
{
    BE_CONFIG c = driverConfig(128, 0);
    uint32_t samples = 0, size = 0;
    HBE_STREAM stream = nullptr;
    ASSERT_EQ(module.init(&c, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
    // Two spare values let the too-large count below be passed without reading past the vector.
    std::vector<int16_t> pcm(samples + 2, 0);
    std::vector<uint8_t> mp3(size);
    // 99 shows that a refused call resets made to 0.
    uint32_t made = 99;
    EXPECT_EQ(module.encode(nullptr, samples, pcm.data(), mp3.data(), &made), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(made, 0u);
    // samples + 2 is more than the chunk size init reported.
    EXPECT_EQ(module.encode(stream, samples + 2, pcm.data(), mp3.data(), &made), BE_ERR_BUFFER_TOO_SMALL);
    // 3 is an odd count of interleaved stereo values.
    EXPECT_EQ(module.encode(stream, 3, pcm.data(), mp3.data(), &made), BE_ERR_INVALID_FORMAT_PARAMETERS)
        << "half a stereo frame";
    EXPECT_EQ(module.encode(stream, samples, pcm.data(), nullptr, &made), BE_ERR_INVALID_FORMAT_PARAMETERS);
    EXPECT_EQ(module.encode(stream, samples, pcm.data(), mp3.data(), &made), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(module.deinit(stream, mp3.data(), &made), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(module.deinit(stream, mp3.data(), &made), BE_ERR_INVALID_FORMAT_PARAMETERS) << "flushed twice";
    EXPECT_EQ(module.encode(stream, samples, pcm.data(), mp3.data(), &made), BE_ERR_INVALID_FORMAT_PARAMETERS)
        << "encoding after the flush";
    EXPECT_EQ(module.close(stream), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(module.close(nullptr), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(module.infoTag(nullptr, "x.mp3"), BE_ERR_INVALID_HANDLE);
    // beWriteVBRHeader takes only a path, and here returns the invalid-handle code.
    EXPECT_EQ(module.vbrHeader("x.mp3"), BE_ERR_INVALID_HANDLE);
}

// With a tag asked for, a closed stream stays alive until beWriteInfoTag ends it, even when the
// file cannot be opened.
TEST_F(LameEnc, TaggedStreamOutlivesCloseUntilTheTagIsWritten)
{
    BE_CONFIG c = driverConfig(128, 1);
    uint32_t samples = 0, size = 0;
    HBE_STREAM stream = nullptr;
    ASSERT_EQ(module.init(&c, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
    std::vector<uint8_t> mp3(size);
    uint32_t made = 0;
    EXPECT_EQ(module.deinit(stream, mp3.data(), &made), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(module.close(stream), BE_ERR_SUCCESSFUL);
    // The stream still exists after the first close, yet a second close is refused.
    EXPECT_EQ(module.close(stream), BE_ERR_INVALID_HANDLE) << "closed once already";
    // A file that cannot be opened: the stream is freed all the same.
    EXPECT_NE(module.infoTag(stream, dir.file("missing/x.mp3").c_str()), BE_ERR_SUCCESSFUL);

    ASSERT_EQ(module.init(&c, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(module.close(stream), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(module.infoTag(stream, nullptr), BE_ERR_SUCCESSFUL) << "freed without a file";
}

// beInfoTag hands over LAME's tag frame of a flushed stream. At a bitrate whose frame
// cannot hold it (32 kbit/s) LAME reserves none; the tag then comes in a frame of the
// smallest bitrate that holds it (64 kbit/s), with what LAME's tag would say of the
// stream: its settings as at 64 kbit/s, its own lowpass, bitrate and preset.
TEST_F(LameEnc, InfoTagIsLamesOwnOrAtLowBitratesOneInALargerFrame)
{
    // Joint stereo with the bit reservoir allowed (bNoRes 0) and a tag wanted.
    auto joint = [](uint32_t kbps) {
        BE_CONFIG c = driverConfig(kbps, 1);
        c.nMode = BE_MP3_MODE_JSTEREO;
        c.bNoRes = 0;
        return c;
    };
    // The stream's output, its tag frame and how much of the output LAME reserved.
    struct Tagged {
        std::vector<uint8_t> output, tag;
        uint32_t reserved = 0;
    };
    // Encodes one second of 440 Hz, keeping the whole output and the frame beInfoTag returns after
    // the flush; the final infoTag with a null path ends the stream.
    auto encode = [&](BE_CONFIG c) {
        Tagged t;
        uint32_t samples = 0, size = 0;
        HBE_STREAM stream = nullptr;
        EXPECT_EQ(module.init(&c, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
        const std::vector<int16_t> pcm = tone(440, 44100, 2);
        std::vector<uint8_t> mp3(size);
        uint32_t made = 0, bytes = 0;
        // 2880 is the capacity passed to beInfoTag; how many bytes it filled comes back in bytes.
        std::vector<uint8_t> frame(2880);
        EXPECT_EQ(module.tagFrame(stream, frame.data(), 2880, &bytes, &t.reserved), BE_ERR_INVALID_FORMAT_PARAMETERS)
            << "not before the flush";
        for (size_t at = 0; at < pcm.size(); at += samples) {
            EXPECT_EQ(module.encode(stream, static_cast<uint32_t>(std::min<size_t>(samples, pcm.size() - at)),
                                    pcm.data() + at, mp3.data(), &made),
                      BE_ERR_SUCCESSFUL);
            t.output.insert(t.output.end(), mp3.begin(), mp3.begin() + made);
        }
        EXPECT_EQ(module.deinit(stream, mp3.data(), &made), BE_ERR_SUCCESSFUL);
        t.output.insert(t.output.end(), mp3.begin(), mp3.begin() + made);
        EXPECT_EQ(module.tagFrame(stream, frame.data(), 2880, &bytes, &t.reserved), BE_ERR_SUCCESSFUL);
        t.tag.assign(frame.begin(), frame.begin() + bytes);
        EXPECT_EQ(module.close(stream), BE_ERR_SUCCESSFUL);
        EXPECT_EQ(module.infoTag(stream, nullptr), BE_ERR_SUCCESSFUL);
        return t;
    };
    const Tagged at128 = encode(joint(128));
    // 417 is one frame at 128 kbit/s and 44.1 kHz: 144 × 128000 / 44100 = 417.96, taken as 417
    // whole bytes.
    EXPECT_EQ(at128.reserved, 417u);
    ASSERT_EQ(at128.tag.size(), 417u);
    // "Info" sits at 36: 4 header bytes plus 32 bytes of MPEG-1 stereo side info.
    EXPECT_EQ(std::string(at128.tag.begin() + 36, at128.tag.begin() + 40), "Info");
    // The high nibble of header byte 2 is the bitrate index; in MPEG-1 Layer III 9 is 128 kbit/s,
    // 5 is 64 and 1 is 32.
    EXPECT_EQ(at128.tag[2] >> 4, 9) << "128 kbit/s";
    // What beWriteInfoTag writes over the reserved frame is the same frame.
    const std::vector<uint8_t> written = testsupport::readFile(encodeFile(joint(128), tone(440, 44100, 2), "t.mp3"));
    ASSERT_GE(written.size(), 417u);
    // The tag beInfoTag hands over and the bytes beWriteInfoTag puts at the file's start match for
    // the same input and settings.
    EXPECT_TRUE(std::equal(at128.tag.begin(), at128.tag.end(), written.begin()));

    const Tagged at64 = encode(joint(64));
    const Tagged at32 = encode(joint(32));
    EXPECT_EQ(at32.reserved, 0u) << "LAME has no room for its tag at 32 kbit/s";
    // Index 1 means the first frame is a 104-byte audio frame, not a reserved tag frame.
    EXPECT_EQ(at32.output[2] >> 4, 1) << "the output starts with audio at 32 kbit/s";
    ASSERT_EQ(at32.tag.size(), at64.tag.size());
    EXPECT_EQ(at32.tag[2] >> 4, 5) << "the tag frame is at 64 kbit/s";
    // 156 = 36 + 120: the LAME extension follows "Info", its flags, frame and byte counts, the
    // 100-byte TOC and the quality field.
    const uint8_t* e32 = at32.tag.data() + 156;
    const uint8_t* e64 = at64.tag.data() + 156;
    EXPECT_EQ(std::string(e32, e32 + 9), "LAME3.100");
    // The lowpass byte counts hundreds of Hz, so 55 is 5.5 kHz.
    EXPECT_EQ(e32[10], 55) << "lowpass 5.5 kHz, the stream's own";
    EXPECT_EQ(e32[20], 32) << "bitrate";
    // The preset is read from two bytes, high byte first.
    EXPECT_EQ((e32[26] << 8) | e32[27], 32) << "preset";
    EXPECT_EQ(e32[19], e64[19]) << "encoding flags";
    EXPECT_EQ(e32[24], e64[24]) << "noise shaping, stereo mode, source rate";
    EXPECT_EQ(std::vector<uint8_t>(e32 + 21, e32 + 22), std::vector<uint8_t>(e64 + 21, e64 + 22)) << "delay";
    // Reflected CRC-16 (polynomial 0xA001, starting at 0) over the frame's first 190 bytes; the
    // tag stores it at 190 and 191, high byte first.
    uint16_t crc = 0;
    for (size_t i = 0; i < 190; ++i) {
        crc ^= at32.tag[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    EXPECT_EQ((at32.tag[190] << 8) | at32.tag[191], crc) << "the tag's own CRC holds";
}

TEST_F(LameEnc, VersionNamesLame)
{
    BE_VERSION v;
    // Filling with 0xEE makes any field beVersion leaves unwritten fail the range checks, and the
    // find needs zHomepage NUL-terminated by the module.
    std::memset(&v, 0xEE, sizeof v);
    module.version(&v);
    EXPECT_EQ(v.byDLLMajorVersion, 1);
    EXPECT_EQ(v.byMajorVersion, 3);
    EXPECT_GE(v.byMinorVersion, 97);
    EXPECT_GE(v.wYear, 2023);
    EXPECT_GE(v.byMonth, 1);
    EXPECT_LE(v.byMonth, 12);
    EXPECT_NE(std::string(v.zHomepage).find("lame"), std::string::npos) << v.zHomepage;
}

}  // namespace
