// How brisktune-cli shows names and reasons on its one-line output: control characters
// and bytes that are not UTF-8 are escaped, as ls quotes them, and nothing else.
#include "cli/shown_text.h"

#include <gtest/gtest.h>

TEST(ShownText, ControlsAndBytesThatAreNotUtf8AreEscapedAndNothingElse)
{
    struct Case {
        const char* what;
        std::string text;
        std::string path;    // ShownPath
        std::string reason;  // EscapedControls
    } cases[] = {
        {"plain", "music/a song.m4a", "music/a song.m4a", "music/a song.m4a"},
        {"UTF-8 of every length", "H\xc3\xb6rbuch \xe6\xad\x8c \xf0\x9f\x8e\xb5.m4a",
         "H\xc3\xb6rbuch \xe6\xad\x8c \xf0\x9f\x8e\xb5.m4a", "H\xc3\xb6rbuch \xe6\xad\x8c \xf0\x9f\x8e\xb5.m4a"},
        {"a line break and a quote", "a\nb's.m4a", "$'a\\nb\\'s.m4a'", "a\\nb's.m4a"},
        {"Latin-1, not UTF-8", "caf\xe9.m4a", "$'caf\\351.m4a'", "caf\\351.m4a"},
        {"a stray continuation byte", "x\x80y", "$'x\\200y'", "x\\200y"},
        {"a character cut short", "x\xe6\xad", "$'x\\346\\255'", "x\\346\\255"},
        {"an overlong slash", "x\xc0\xafy", "$'x\\300\\257y'", "x\\300\\257y"},
        {"a surrogate", "\xed\xa0\x80", "$'\\355\\240\\200'", "\\355\\240\\200"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "$'\\364\\220\\200\\200'", "\\364\\220\\200\\200"},
        {"DEL and a backslash", "a\x7f\\b", "$'a\\177\\\\b'", "a\\177\\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownPath(c.text), c.path);
        EXPECT_EQ(EscapedControls(c.text), c.reason);
    }
}
