// Cutting UTF-8 text to a byte limit: the cut never falls inside a character.
#include "textkit/utf8_cut.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Utf8Cut, CutFallsOnACharacterBoundary)
{
    struct Case {
        const char* text;
        size_t limit;
        size_t expected;
    } cases[] = {
        {"abc", 5, 3},                       // fits: unchanged
        {"abc", 3, 3},                       // exactly fits
        {"abcdef", 4, 4},                    // ASCII: cut at the limit
        {"a\xC3\xA9", 2, 1},                 // é (2 bytes) would be split: before it
        {"a\xC3\xA9", 3, 3},                 // é fits whole
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, 3},  // € (3 bytes) twice: one whole
        {"\xF0\x9F\x8E\xB5x", 3, 0},         // a 4-byte character that does not fit: nothing
        {"\xF0\x9F\x8E\xB5x", 4, 4},
        {"", 0, 0},
        {"abc", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textkit::utf8CutLength(c.text, std::strlen(c.text), c.limit), c.expected)
            << c.text << " limit " << c.limit;
}
