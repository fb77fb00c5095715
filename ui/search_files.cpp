#include "ui/search_files.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/directory.h"
#include "textkit/textkit.h"
#include "ui/file_helpers.h"

namespace {

constexpr size_t kPathBuffer = 1024;

// Folders entered so far in one walk, by device and inode.
using Visited = std::set<std::pair<uint64_t, uint64_t>>;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The code point that starts at `at`, and how many bytes it takes. A byte that does
// not start a well-formed UTF-8 sequence stands for itself, above every code point.
char32_t decode(std::string_view s, size_t at, size_t* length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
    const unsigned char lead = byte(0);
    *length = 1;
    if (lead < 0x80)
        return lead;
    size_t need = 0;
    char32_t value = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    }
    if (need == 0 || at + need >= s.size())
        return 0x110000 + lead;
    if (byte(1) < low || byte(1) > high)
        return 0x110000 + lead;
    for (size_t i = 1; i <= need; ++i) {
        if (!isContinuation(byte(i)))
            return 0x110000 + lead;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    *length = need + 1;
    return value;
}

// Capital letters of the scripts names are mostly written in, as small ones.
char32_t foldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c < 0xC0)
        return c;
    if (c <= 0xDE)
        return c == 0xD7 ? c : c + 0x20;  // Latin-1, less the multiplication sign
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;  // Latin Extended-A: capital even, small odd
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;  // capital odd, small even
    if (c == 0x178)
        return 0xFF;  // Ÿ
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 0x20;  // Greek
    if (c == 0x3C2)
        return 0x3C3;  // final sigma
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;  // Cyrillic Ѐ..Џ
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;  // Cyrillic А..Я
    return c;
}

// The place of a character: '.' before everything, the rest by folded code point.
char32_t weight(char32_t c)
{
    return c == '.' ? 0 : foldCase(c) + 1;
}

// Names as a file manager orders them, before the tie between names equal that way
// is broken.
int compareLoosely(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Two numbers: by value, whatever their length; leading zeros do not count.
            while (i < a.size() && a[i] == '0' && i + 1 < a.size() && isDigit(a[i + 1]))
                ++i;
            while (j < b.size() && b[j] == '0' && j + 1 < b.size() && isDigit(b[j + 1]))
                ++j;
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            const int digits = a.substr(i, endA - i).compare(b.substr(j, endB - j));
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        size_t lengthA = 0, lengthB = 0;
        const char32_t wa = weight(decode(a, i, &lengthA));
        const char32_t wb = weight(decode(b, j, &lengthB));
        if (wa != wb)
            return wa < wb ? -1 : 1;
        i += lengthA;
        j += lengthB;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool comesFirst(const std::string& a, const std::string& b)
{
    return ui::CompareFileNames(a, b) < 0;
}

void searchFolder(const char* folder, FileFoundCallback fileFound, int32_t thisFolderOnly, Visited& visited)
{
    const size_t length = std::strlen(folder);
    if (length == 0 || length >= kPathBuffer)
        return;
    char base[kPathBuffer];
    std::memcpy(base, folder, length + 1);
    if (rights(base, 1)[0] != '/') {
        if (length + 1 >= kPathBuffer)
            return;
        base[length] = '/';
        base[length + 1] = '\0';
    }
    const size_t baseLength = std::strlen(base);

    // A link back up the tree would lead into a folder already walked: each folder
    // is entered once, so the walk always ends.
    uint64_t device = 0, inode = 0;
    if (!platform::folderIdentity(base, &device, &inode))
        return;
    if (!visited.insert({device, inode}).second)
        return;

    platform::DirectoryListing* listing = platform::openDirectory(base);
    if (!listing)
        return;
    std::vector<std::string> files, folders;
    platform::DirectoryEntry entry;
    while (platform::nextDirectoryEntry(listing, &entry)) {
        // Paths that would not fit a path buffer are left out rather than cut.
        if (baseLength + entry.name.size() >= kPathBuffer)
            continue;
        if (!entry.isDirectory)
            files.push_back(std::move(entry.name));
        else if (entry.name != "." && entry.name != ".." && !thisFolderOnly)
            folders.push_back(std::move(entry.name));
    }
    platform::closeDirectory(listing);

    // The file system lists a folder in no particular order; the files are reported
    // as a file manager shows them, then each sub-folder the same way.
    std::sort(files.begin(), files.end(), comesFirst);
    std::sort(folders.begin(), folders.end(), comesFirst);
    for (const std::string& name : files) {
        if (fileFound(strcat5(base, name.c_str(), nullptr, nullptr, nullptr)) != 0)
            return;
    }
    for (const std::string& name : folders) {
        std::string path = strcat5(base, name.c_str(), nullptr, nullptr, nullptr);
        searchFolder(path.c_str(), fileFound, 0, visited);
    }
}

}  // namespace

namespace ui {

int CompareFileNames(std::string_view a, std::string_view b)
{
    const int loose = compareLoosely(a, b);
    if (loose != 0)
        return loose;
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

}  // namespace ui

void SearchFiles(const char* folder, FileFoundCallback fileFound, int32_t thisFolderOnly)
{
    if (!fileFound || !folder)
        return;
    Visited visited;
    searchFolder(folder, fileFound, thisFolderOnly, visited);
}
