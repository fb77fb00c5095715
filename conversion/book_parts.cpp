/*
 * Plans how a book's chapters become numbered MP3 parts, chapter frames and a folder.
 * PlanBookParts clips chapters to the book's length, makes them contiguous, splits each into equal
 * pieces no longer than the limit, numbers the parts with zero padding of at least two digits, and
 * makes each file name from its title through SafeFileTitle. Mp3ChaptersOf reuses the same plan so
 * its frames follow the same spans, in milliseconds.
 */
#include "conversion/book_parts.h"

#include <math.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

namespace {

// File names stay well under the 255 bytes a name may have, with room for the number.
constexpr size_t kMostTitleBytes = 180;

// 0 gives 1 digit and 100 gives 3.
int digitsOf(int count)
{
    int digits = 1;
    for (; count >= 10; count /= 10)
        ++digits;
    return digits;
}

// Pads with zeros on the left: 7 at width 2 gives "07", while 123 at width 2 stays "123".
std::string numbered(int number, int width)
{
    std::string text = std::to_string(number);
    return std::string(text.size() < static_cast<size_t>(width) ? width - text.size() : 0, '0') + text;
}

}  // namespace

std::string SafeFileTitle(const std::string& title, bool fat)
{
    std::string safe;
    for (unsigned char c : title) {
        const bool control = c < 0x20 || c == 0x7F;
        // strchr also matches the string's terminating NUL, hence the c != '\0' test; a NUL is
        // replaced anyway as a control byte.
        const bool refused = c == '/' || (fat && strchr(":*?\"<>|\\", c) != nullptr && c != '\0');
        safe += control || refused ? '_' : static_cast<char>(c);
    }
    // A name starting with '.' would be hidden.
    while (!safe.empty() && safe[0] == '.')
        safe.erase(0, 1);
    if (safe.size() > kMostTitleBytes) {
        size_t cut = kMostTitleBytes;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls at the start of a
        // character.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a character
        safe.resize(cut);
    }
    // FAT names may not end in a dot or space; this trim follows the cut, which can leave one at
    // the end.
    if (fat) {
        while (!safe.empty() && (safe.back() == '.' || safe.back() == ' '))
            safe.pop_back();
    }
    return safe;
}

std::vector<BookPart> PlanBookParts(const std::vector<MediaChapter>& chapters, double seconds, const BookSplit& split)
{
    struct Span {
        double start, end;
        std::string title;
    };
    std::vector<Span> spans;
    for (const MediaChapter& chapter : chapters) {
        // A length that is not above 0, NaN included, skips every chapter and so yields no parts.
        if (!(seconds > 0) || chapter.start >= seconds)
            continue;
        // The first span starts at 0, so audio before the first chapter belongs to it.
        Span span{spans.empty() ? 0.0 : std::max(0.0, chapter.start), std::min(chapter.end, seconds), chapter.title};
        if (!spans.empty())
            spans.back().end = span.start;  // each chapter ends where the next starts
        spans.push_back(span);
    }
    if (spans.empty())
        return {};
    spans.back().end = seconds;  // the last one runs to the book's end

    std::vector<BookPart> parts;
    for (size_t k = 0; k < spans.size(); ++k) {
        const Span& span = spans[k];
        const double length = span.end - span.start;
        // Spans of zero or negative length, from repeated or disordered starts, are dropped; their
        // index still counts in the "Chapter k" names after them.
        if (!(length > 0))
            continue;
        // For example, 2,500 s with a 1,000 s limit gives ceil(2.5) = 3 pieces of about 833 s,
        // titled "(1/3)" to "(3/3)".
        const int pieces =
            split.maxPartSeconds > 0 ? std::max(1, static_cast<int>(ceil(length / split.maxPartSeconds))) : 1;
        const std::string title = span.title.empty() ? "Chapter " + std::to_string(k + 1) : span.title;
        for (int p = 0; p < pieces; ++p) {
            BookPart part;
            part.start = span.start + length * p / pieces;
            // The last piece takes span.end exactly, so rounding leaves no gap before the next
            // span.
            part.end = p + 1 == pieces ? span.end : span.start + length * (p + 1) / pieces;
            part.title = pieces > 1 ? title + " (" + std::to_string(p + 1) + "/" + std::to_string(pieces) + ")" : title;
            parts.push_back(part);
        }
    }
    const int count = static_cast<int>(parts.size());
    // 9 parts are numbered "01" to "09"; 150 parts "001" to "150".
    const int width = std::max(2, digitsOf(count));
    for (int i = 0; i < count; ++i) {
        BookPart& part = parts[static_cast<size_t>(i)];
        part.number = i + 1;
        part.count = count;
        std::string name = SafeFileTitle(part.title, split.fatNames);
        if (name.empty())
            name = "Chapter";
        part.fileName = numbered(part.number, width) + " - " + name + ".mp3";
    }
    return parts;
}

std::vector<Mp3Chapter> Mp3ChaptersOf(const std::vector<MediaChapter>& chapters, double seconds)
{
    std::vector<Mp3Chapter> frames;
    for (const BookPart& part : PlanBookParts(chapters, seconds, BookSplit{})) {
        Mp3Chapter chapter;
        // Rounded to the nearest millisecond: 12.3456 s gives 12346.
        chapter.startMs = static_cast<uint32_t>(llround(part.start * 1000));
        chapter.endMs = static_cast<uint32_t>(llround(part.end * 1000));
        chapter.title = part.title;
        frames.push_back(chapter);
    }
    return frames;
}

std::string BookFolderFor(const std::string& wholeMp3Path)
{
    std::string folder = wholeMp3Path;
    // Drops ".mp3" in any case, so "Book.MP3" gives "Book/", while "Book.m4a" gives "Book.m4a/"; a
    // bare ".mp3" is kept whole.
    if (folder.size() > 4 && strcasecmp(folder.c_str() + folder.size() - 4, ".mp3") == 0)
        folder.resize(folder.size() - 4);
    return folder + "/";
}
