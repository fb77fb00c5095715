// A decoder that hangs: its WAV stops growing while it prints without end, or prints
// nothing at all. The entry must end it and fail saying so; a decoder that is slow but
// keeps writing must be left alone. The decoder is the stand-in child, linked into a
// program folder of its own as "faad".
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "conversion/convert_entry.h"
#include "conversion/decoder_process.h"
#include "conversion/private_temp.h"
#include "conversion/tonekit_binding.h"
#include "entry_test_base.h"
#include "platform/program_path.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Slack for a loaded machine on top of a limit: what a run may take beyond it.
constexpr auto kSlack = 10s;

class DecoderStall : public EntryTestBase {
protected:
    void SetUp() override
    {
        EntryTestBase::SetUp();
        fs::create_symlink(BRISKTUNE_BIN_DIR "/decoder_test_child", programs.file("faad"));
    }
    void plan(const std::string& text)
    {
        testsupport::writeFile(programs.file("faad.plan"), std::vector<uint8_t>(text.begin(), text.end()));
    }

    // The stand-in's process id, once it has written it (0 if it never did).
    pid_t decoderPid() const
    {
        const std::string path = programs.file("faad.pid");
        const std::string text = testsupport::fileExists(path) ? testsupport::readText(path) : std::string();
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }

    // Runs `work` on a thread of its own and waits for it up to `deadline`; a run that
    // hangs past it fails the test, and its decoder is killed so that it returns.
    template <typename Work> auto withinDeadline(Work work, Clock::duration deadline)
    {
        auto done = std::async(std::launch::async, work);
        if (done.wait_for(deadline) != std::future_status::ready) {
            ADD_FAILURE() << "the run did not end within " << std::chrono::duration<double>(deadline).count() << " s";
            if (const pid_t pid = decoderPid(); pid > 0)
                kill(pid, SIGKILL);
        }
        return done.get();
    }

    testsupport::TempDir programs;
    testsupport::TempDir dir;
};

// Gone for good: reaped, so not even a zombie answers to its id.
bool gone(pid_t pid)
{
    return kill(pid, 0) == -1 && errno == ESRCH;
}

}  // namespace

TEST_F(DecoderStall, ADecoderWhoseWavStopsGrowingIsEndedAndTheEntryFailsSayingSo)
{
    constexpr auto kLimit = 1s;
    const std::string stalled = "Stalled \"song\" é.m4a could not be decoded: the decoder made no progress for 1 s";
    struct Case {
        const char* plan;
        bool stalls;
    };
    const Case cases[] = {
        {"chatter", true},         // a WAV header, then endless text on standard error
        {"silent", true},          // no WAV, no text
        {"steady 200 15", false},  // a block every fifth of the limit, for three limits
    };
    const std::string source = testsupport::copyFixture("tone-44100-stereo.m4a", dir.file("Stalled \"song\" é.m4a"));
    const std::string output = dir.file("Stalled.mp3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        plan(c.plan);
        fs::remove(programs.file("faad.pid"));
        ConvertRequest request = requestFor(source, output);
        request.programFolder = programs.path.c_str();
        request.encoderFolder = binFolder.c_str();
        request.decoderStallLimit = kLimit;
        const Clock::time_point begin = Clock::now();
        const ConvertResult result = withinDeadline([&] { return ConvertEntry(request); }, 3 * kLimit + kSlack);
        const auto took = Clock::now() - begin;

        const pid_t pid = decoderPid();
        ASSERT_GT(pid, 0) << "the stand-in decoder did not run";
        EXPECT_TRUE(gone(pid));
        if (c.stalls) {
            EXPECT_EQ(result.outcome, ConvertOutcome::Failed);
            EXPECT_EQ(result.reason, stalled);
            EXPECT_GE(took, kLimit);
            EXPECT_LT(took, kLimit + kSlack);
        } else {
            EXPECT_NE(result.reason, stalled);
            EXPECT_GE(took, 3 * kLimit) << "the steady decoder was cut short";
        }
        EXPECT_FALSE(testsupport::fileExists(output));
    }
}

// The window's Stop reaches a decoder that prints nothing: the observer is called while
// it is quiet (state 3), long before the default limit.
TEST_F(DecoderStall, AQuietDecoderStillHearsTheObserversStop)
{
    plan("silent");
    struct Seen {
        std::string pidFile;
        int quiet = 0;
        int ended = 0;
    } seen{programs.file("faad.pid")};
    // Stops at the first quiet call once the decoder has said who it is.
    auto observe = [](int state, const char*, uint32_t, void* context) {
        auto* s = static_cast<Seen*>(context);
        s->ended += state == 2;
        if (state != 3 || !testsupport::fileExists(s->pidFile))
            return 1;
        ++s->quiet;
        return 0;
    };
    DecoderRun run;
    const Clock::time_point begin = Clock::now();
    const bool started = withinDeadline(
        [&] { return DecodeToWav(programs.path, "in.m4a", temp.wavPath.c_str(), observe, &seen, &run); }, kSlack);
    EXPECT_TRUE(started);
    EXPECT_LT(Clock::now() - begin, kDecoderStallLimit);
    EXPECT_EQ(seen.quiet, 1);
    EXPECT_EQ(seen.ended, 1);
    EXPECT_TRUE(run.stopped);
    EXPECT_FALSE(run.stalled);
    EXPECT_TRUE(run.killed);
    const pid_t pid = decoderPid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(gone(pid));
}

// faad's own MP4 reader hangs on an item whose size claims 0x0FFFFFFF bytes, printing
// without end; the copy of the AAC track that every MP4 is decoded from leaves such
// boxes behind, so the real decoder converts the file.
TEST_F(DecoderStall, AnMp4WithAnAbsurdItemSizeIsDecodedFromItsTracksCopy)
{
    std::vector<uint8_t> bytes = testsupport::readFile(testsupport::fixture("tone-44100-stereo.m4a"));
    const uint8_t item[] = {0xA9, 't', 'o', 'o'};  // the encoder's name in its tags
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(item), std::end(item));
    ASSERT_NE(at, bytes.end());
    ASSERT_GE(at - bytes.begin(), 4);
    std::fill(at - 4, at, 0xFF);
    *(at - 4) = 0x0F;
    const std::string source = dir.file("absurd item.m4a");
    testsupport::writeFile(source, bytes);
    const std::string output = dir.file("absurd item.mp3");

    ConvertRequest request = requestFor(source, output);  // the real faad
    request.decoderStallLimit = 2s;
    const ConvertResult result = ConvertEntry(request);
    EXPECT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    EXPECT_TRUE(testsupport::fileExists(output));
}
