// The messages a worker sends its parent: each kind comes through its line as it was
// sent, texts with line breaks and non-ASCII letters included; any other line is
// refused rather than half read.
#include "cli/worker_messages.h"

#include <gtest/gtest.h>

TEST(WorkerMessages, EachKindArrivesAsItWasSent)
{
    using Kind = WorkerMessageKind;
    const struct {
        WorkerMessage message;
        const char* line;
        const char* text;  // as it arrives
    } cases[] = {
        {{Kind::Progress, 0, 57, ""}, "P 0 57", ""},
        {{Kind::Note, 12, 0, "the tags of a.m4a: picture 2 left out"},
         "N 12 the tags of a.m4a: picture 2 left out",
         "the tags of a.m4a: picture 2 left out"},
        {{Kind::Split, 3, 14, ""}, "S 3 14", ""},
        {{Kind::Album, 7, 0, ""}, "A 7", ""},
        {{Kind::Named, 9, 0, "out/song (2).mp3"}, "O 9 out/song (2).mp3", "out/song (2).mp3"},
        {{Kind::Skipped, 1, 0, ""}, "K 1", ""},
        {{Kind::Converted, 2147483647, 0, ""}, "C 2147483647", ""},
        {{Kind::Failed, 4, 0, "H\xc3\xb6rbuch\n.m4a: No such file"},
         "F 4 H\xc3\xb6rbuch\\n.m4a: No such file",
         "H\xc3\xb6rbuch\\n.m4a: No such file"},
        {{Kind::Failed, 5, 0, ""}, "F 5 ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(EncodeWorkerMessage(c.message), c.line);
        WorkerMessage read;
        ASSERT_TRUE(ParseWorkerMessage(c.line, &read));
        EXPECT_EQ(read.kind, c.message.kind);
        EXPECT_EQ(read.index, c.message.index);
        EXPECT_EQ(read.number, c.message.number);
        EXPECT_EQ(read.text, c.text);
    }
}

TEST(WorkerMessages, AnyOtherLineIsRefused)
{
    for (const char* line :
         {"",   "P",        "P ",           "P 1", "P 1 ",  "P 1 x", "P x 1", "P -1 5", "P 1 5 6",  "Q 1",
          "C1", "C 1 done", "C 2147483648", "S 1", "A 1 2", "K 1 x", "O",     "N",      "N x text", "F 1x reason"}) {
        WorkerMessage read;
        EXPECT_FALSE(ParseWorkerMessage(line, &read)) << "'" << line << "'";
    }
}
