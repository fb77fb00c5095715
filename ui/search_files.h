// The order SearchFiles lists a folder's entries in (internal to tonekit).
#pragma once

#include <string_view>

namespace ui {

// Compares two file names as a file manager orders them: letters without regard to
// case (ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters are folded),
// runs of digits by their value ("Track 2" before "track 10"), and '.' before every
// other character, so that a name's stem ends before a longer stem goes on
// ("Song.m4a" before "Song (2).m4a"). Other characters compare by code point; bytes
// that are not UTF-8 count one by one. Names equal in that sense ("A" and "a",
// "02" and "2") compare by their bytes, so only identical names are equal and the
// order never depends on how the file system lists them.
// Negative when `a` comes first, positive when `b` does, 0 when they are the same.
int CompareFileNames(std::string_view a, std::string_view b);

}  // namespace ui
