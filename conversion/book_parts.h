// An audiobook split by its chapters: which parts of the audio become which MP3s.
//
// Each chapter becomes one MP3; a chapter longer than the longest part allowed is cut
// into parts of equal length, none longer than that (car stereos start a chapter over
// after a reconnect, so shorter files lose less). The MP3s go into a folder named
// after the book, "<NN> - <chapter title>.mp3", numbered in order and zero-padded to
// the count (at least two digits). Titles are made safe for file names.
//
// Plain functions over caller-owned records.
#pragma once

#include <string>
#include <vector>

#include "conversion/media_probe.h"
#include "conversion/mp3_tags.h"

// One MP3 of a split book.
struct BookPart {
    double start = 0;  // seconds of the book's audio (the MP3 timeline)
    double end = 0;
    std::string title;     // the chapter's title, with " (2/3)" when the chapter is cut
    std::string fileName;  // "07 - The Title.mp3"
    int number = 0;        // 1, 2, ... in order
    int count = 0;         // the parts of the book
};

struct BookSplit {
    double maxPartSeconds = 0;  // above 0: no part longer than this
    bool fatNames = false;      // also leave out what FAT file systems refuse
};

// The parts of a book of `seconds` with `chapters` (in order, as the probe gives them;
// a first chapter that starts after 0 gets what comes before it, and the last runs to
// the book's end). Empty when the book has no chapters: it is one MP3 as any file.
std::vector<BookPart> PlanBookParts(const std::vector<MediaChapter>& chapters, double seconds, const BookSplit& split);

// `title` made safe as (part of) a file name: no '/', no control characters, no
// leading dot; with `fat` also none of : * ? " < > | \ and no trailing dots or spaces.
// Refused letters become '_'. At most 180 bytes, cut at a character's boundary. An
// empty result is "".
std::string SafeFileTitle(const std::string& title, bool fat);

// The chapters of a book of `seconds` as the MP3's chapter frames: each from its start
// to the next one's, the last to the end, in whole milliseconds; those the audio ends
// before are left out, and a chapter without a title is named by its number.
std::vector<Mp3Chapter> Mp3ChaptersOf(const std::vector<MediaChapter>& chapters, double seconds);

// The folder a split book's MP3s go into, for the MP3 the whole book would have been:
// "<folder>/<book>.mp3" gives "<folder>/<book>/" (ending in '/').
std::string BookFolderFor(const std::string& wholeMp3Path);
