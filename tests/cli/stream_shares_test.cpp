// How brisktune-cli shares the processors among the files it converts at once.
#include "cli/stream_shares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// While any file waits, each busy worker gets one stream; once none waits, the processors are
// split evenly over the busy workers and the remainder goes to the latest hand-outs, e.g. 7 over
// {9, 3}: 3 each, the extra one to 9, giving {4, 3}.
TEST(StreamShares, OneStreamEachWhileFilesWaitThenEveryProcessorToTheFilesLeft)
{
    struct Case {
        const char* what;
        int cores;
        // One entry per worker: the order its file was handed out, or -1 for an idle worker, which
        // gets 0.
        std::vector<long> handedOut;
        // Files not yet handed to any worker.
        size_t waiting;
        std::vector<int> shares;
    };
    const Case cases[] = {
        {"files wait: one each", 2, {0, 1}, 3, {1, 1}},
        {"files wait, more processors than workers busy", 4, {0, -1}, 2, {1, 0}},
        {"the last file alone", 2, {0, -1}, 0, {2, 0}},
        {"two files left on four processors", 4, {0, 1}, 0, {2, 2}},
        {"the remainder to the file handed out last", 4, {0, 1, 2}, 0, {1, 1, 2}},
        {"the remainder in the order of hand-out, not of workers", 7, {9, 3}, 0, {4, 3}},
        {"one processor", 1, {5}, 0, {1}},
        {"more files than processors still get one each", 2, {0, 1, 2}, 0, {1, 1, 1}},
        {"nobody busy", 3, {-1, -1, -1}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShareStreams(c.cores, c.handedOut, c.waiting), c.shares);
    }
}
