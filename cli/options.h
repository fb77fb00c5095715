// The command line of brisktune-cli:
//   brisktune-cli [-b 256|128|64|32] [-o DIR] [-r] [-j N] [-q] [--existing replace|skip|number]
//                 [--keep-folders] [--no-tags] [--split-chapters] [--max-chapter-minutes M]
//                 [--fat-names] [--album-gain] PATH...
//   brisktune-cli --help | --version
#pragma once

#include <string>
#include <vector>

#include "conversion/book_parts.h"
#include "conversion/output_names.h"

struct CliOptions {
    int bitrate = 128;         // kbit/s
    std::string outputFolder;  // "" = each MP3 beside its source; else ends in '/'
    bool recursive = false;    // folders: their subfolders too
    int jobs = 0;              // conversions at once; 0 = one per processor
    bool quiet = false;        // print failures (and notes) only
    bool writeTags = true;     // carry the sources' tags into the MP3s; --no-tags: not
    ExistingMp3 existing = ExistingMp3::Replace;
    bool keepFolders = false;        // with -o: a folder argument's files keep their subfolders under DIR
    bool splitChapters = false;      // --split-chapters (or --max-chapter-minutes): one MP3 per chapter
    BookSplit split;                 // --max-chapter-minutes, --fat-names
    bool albumGain = false;          // --album-gain: a folder PATH's files get their album's ReplayGain
    bool help = false;               // -h / --help: print the usage and end
    bool version = false;            // --version: print the version and end
    std::vector<std::string> paths;  // files and folders, as given
};

// Reads argv[1..argc). Returns "" when the line is good, else what is wrong with it
// (for example "-b needs one of 256, 128, 64, 32, not 100").
std::string ParseOptions(int argc, char** argv, CliOptions& options);

// The full usage text (--help), ending in a newline.
const char* UsageText();

// The one-line synopsis and a hint at --help: what follows a mistake in the command,
// ending in a newline.
const char* UsageHint();
