/*
 * Turns brisktune-cli's arguments into a CliOptions and supplies its usage texts. ParseOptions
 * walks argv once from the left. Anything not starting with '-', a lone "-" and everything after
 * "--" is a path. Long options are matched whole, and two of them also take "=VALUE" or the next
 * argument. -r, -q, -b, -o and -j are the short ones, the last three with an attached or following
 * value. The first bad argument ends parsing with a message, and a later option overwrites an
 * earlier one. The checks that need the whole line (paths present, --album-gain without --no-tags)
 * run after the loop.
 */
#include "cli/options.h"

#include <stdlib.h>

namespace {

// Accepts only when strtol consumes the whole text, so "12x" and "" fail; a value past the range
// of long comes back clamped, which the -b and -j range checks then reject.
bool parseNumber(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = strtol(text.c_str(), &end, 10);
    return end && *end == '\0';
}

// Minutes from 0.01 to 1000, fractions allowed ("1.5"); decimal digits with one point
// only (strtod would also take "0x10", "1e2" or " 5").
bool parseMinutes(const std::string& text, double& minutes)
{
    // The character check leaves strtod nothing but digits and points; "1.2.3" still passes it,
    // but strtod stops at the second point, so the end test below rejects it, as it does ".".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char* end = nullptr;
    minutes = strtod(text.c_str(), &end);
    return end && *end == '\0' && minutes >= 0.01 && minutes <= 1000;
}

}  // namespace

// Shared by UsageText and UsageHint through string literal concatenation, so the synopsis is
// written once.
#define BRISKTUNE_CLI_SYNOPSIS                                                                                         \
    "Usage: brisktune-cli [-b 256|128|64|32] [-o DIR] [-r] [-j N] [-q] [--existing replace|skip|number]\n"             \
    "                     [--keep-folders] [--no-tags] [--split-chapters] [--max-chapter-minutes M]\n"                 \
    "                     [--fat-names] [--album-gain] PATH...\n"

const char* UsageText()
{
    return BRISKTUNE_CLI_SYNOPSIS
        "Converts AAC, MP4-family and audiobook files\n"
        "(.aac, .m4a, .m4b, .m4r, .mp4, .3gp, .3g2) to MP3.\n"
        "  PATH    a file, or a folder whose files of those kinds are converted\n"
        "  -b KBPS bitrate of the MP3 files: 256, 128 (the default), 64 or 32 kbit/s\n"
        "  -o DIR  write the MP3 files into DIR (default: beside each source file)\n"
        "  -r      take the files of subfolders too\n"
        "  -j N    convert N files at once (default: one per processor); a long file, or\n"
        "          the last files of a run, is cut into pieces that are encoded at once\n"
        "  -q      print failures only (and notes about tags)\n"
        "  --existing replace|skip|number\n"
        "          what to do with an MP3 that is already there: replace it (the default),\n"
        "          skip its source (reported as skipped, not as failed), or write\n"
        "          \"name (2).mp3\" and so on beside it\n"
        "  --keep-folders\n"
        "          with -o: the files found in a folder PATH keep their subfolders under\n"
        "          DIR (made as needed); files named directly go into DIR itself\n"
        "  --no-tags\n"
        "          leave the sources' tags and cover pictures out of the MP3 files\n"
        "  --split-chapters\n"
        "          a file with chapters (an audiobook) becomes one MP3 per chapter, in a\n"
        "          folder named after it: \"BOOK/01 - TITLE.mp3\" and so on\n"
        "  --max-chapter-minutes M\n"
        "          split by chapter, and cut a chapter longer than M minutes into even\n"
        "          parts of at most M minutes\n"
        "  --fat-names\n"
        "          names of the MP3 files, of books' folders and of chapter files\n"
        "          without : * ? \" < > | \\ or trailing dots and spaces, as FAT file\n"
        "          systems (USB sticks, car stereos) need\n"
        "  --album-gain\n"
        "          the files of a folder PATH (with -r: of each of its subfolders) are an\n"
        "          album: their MP3s also get the album's ReplayGain (REPLAYGAIN_ALBUM_*)\n"
        "  -h, --help  show this help\n"
        "  --version   show the version\n"
        "Exit status: 0 when every file was converted or skipped, 1 when any failed, 2 for a\n"
        "mistake in the command, 128 + the signal when stopped.\n";
}

const char* UsageHint()
{
    return BRISKTUNE_CLI_SYNOPSIS "Run brisktune-cli --help for the full usage.\n";
}

std::string ParseOptions(int argc, char** argv, CliOptions& options)
{
    bool optionsEnded = false;
    // Options and paths may mix in any order; argv[0], the program name, is skipped.
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // A lone "-" is too short to be an option and so is taken as a path, as is every argument
        // once "--" has been seen, even one starting with '-'.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.paths.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            options.help = true;
            continue;
        }
        if (argument == "--version") {
            options.version = true;
            continue;
        }
        if (argument == "--keep-folders") {
            options.keepFolders = true;
            continue;
        }
        if (argument == "--no-tags") {
            options.writeTags = false;
            continue;
        }
        if (argument == "--split-chapters") {
            options.splitChapters = true;
            continue;
        }
        if (argument == "--album-gain") {
            options.albumGain = true;
            continue;
        }
        if (argument == "--fat-names") {
            options.split.fatNames = true;
            continue;
        }
        // "--max-chapter-minutes" is 21 characters, so a longer argument is the "=" form with its
        // value starting at 22; without "=" the next argument is taken, and without one the value
        // stays empty and fails below with no ", not" part.
        if (argument == "--max-chapter-minutes" || argument.rfind("--max-chapter-minutes=", 0) == 0) {
            std::string value;
            if (argument.size() > 21)
                value = argument.substr(22);
            else if (i + 1 < argc)
                value = argv[++i];
            double minutes = 0;
            if (!parseMinutes(value, minutes))
                return "--max-chapter-minutes needs a number of minutes from 0.01 to 1000" +
                       (value.empty() ? std::string() : ", not " + value);
            // A limit implies chapter splitting even without --split-chapters; 1.5 minutes becomes
            // 90 seconds.
            options.splitChapters = true;
            options.split.maxPartSeconds = minutes * 60;
            continue;
        }
        if (argument == "--existing" || argument.rfind("--existing=", 0) == 0) {
            // The choice follows either after '=' or as the next argument.
            std::string value;
            // "--existing" is 10 characters, so a longer argument is the "=" form with its value
            // from 11; "--existing=" yields an empty value, which is rejected below.
            if (argument.size() > 10) {
                value = argument.substr(11);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return "--existing needs one of replace, skip, number";
            }
            if (value == "replace")
                options.existing = ExistingMp3::Replace;
            else if (value == "skip")
                options.existing = ExistingMp3::Skip;
            else if (value == "number")
                options.existing = ExistingMp3::Number;
            else
                return "--existing needs one of replace, skip, number, not " + value;
            continue;
        }
        // Any remaining argument starting with "--" is an unknown long option; from here on only
        // one-letter options remain.
        if (argument.rfind("--", 0) == 0)
            return "unknown option " + argument;
        if (argument == "-r") {
            options.recursive = true;
            continue;
        }
        if (argument == "-q") {
            options.quiet = true;
            continue;
        }
        // Only the second character picks the option, so "-rq" is rejected as unknown rather than
        // read as -r -q, while "-b64" carries its value.
        char letter = argument[1];
        if (letter != 'b' && letter != 'o' && letter != 'j')
            return "unknown option " + argument;
        // The value follows either attached (-b64) or as the next argument.
        std::string value;
        if (argument.size() > 2) {
            value = argument.substr(2);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return std::string("-") + letter + " needs a value";
        }
        long number = 0;
        if (letter == 'b') {
            // Only the four listed bitrates pass; "-b 100" fails with its value quoted.
            if (!parseNumber(value, number) || (number != 256 && number != 128 && number != 64 && number != 32))
                return "-b needs one of 256, 128, 64, 32, not " + value;
            options.bitrate = static_cast<int>(number);
        } else if (letter == 'j') {
            if (!parseNumber(value, number) || number < 1 || number > 256)
                return "-j needs a number of conversions from 1 to 256, not " + value;
            options.jobs = static_cast<int>(number);
        } else {
            if (value.empty())
                return "-o needs a folder";
            // Trailing slashes are trimmed and one put back, so "out//" becomes "out/" while "/"
            // or "///" stays "/".
            while (value.size() > 1 && value.back() == '/')
                value.pop_back();
            options.outputFolder = value == "/" ? value : value + "/";
        }
    }
    // --help and --version are accepted without any path.
    if (!options.help && !options.version && options.paths.empty())
        return "no file or folder to convert";
    // Checked after the loop so the two options conflict whatever their order.
    if (options.albumGain && !options.writeTags)
        return "--album-gain writes tags: leave out --no-tags";
    return "";
}
