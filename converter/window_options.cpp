#include "converter/window_options.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "converter/app_state.h"
#include "converter/settings.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace brisktune {

namespace {

constexpr const char* kSplitByChapterKey = "split-audiobooks-by-chapter";

// No options file is near this long; anything longer is not one and is not read.
constexpr size_t kMaxFileBytes = 64 * 1024;

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// 0 or 1 as they are written; anything else leaves the option as it was.
void readFlag(const std::string& value, bool& flag)
{
    if (value == "0")
        flag = false;
    else if (value == "1")
        flag = true;
}

}  // namespace

std::string windowOptionsFilePath()
{
    return settingsFolderPath() + "options.conf";
}

WindowOptions parseWindowOptions(const std::string& text)
{
    WindowOptions options;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (name == kSplitByChapterKey)
            readFlag(value, options.splitByChapter);
    }
    return options;
}

std::string formatWindowOptions(const WindowOptions& options)
{
    return std::string(kSplitByChapterKey) + "=" + (options.splitByChapter ? "1" : "0") + "\n";
}

WindowOptions loadWindowOptionsFile()
{
    // Never a blocking open: a FIFO put there would keep the window from ever appearing.
    int error = 0;
    FILE* file = platform::openRegularStream(windowOptionsFilePath().c_str(), &error);
    if (!file) {
        if (error == platform::kNotRegular)
            std::fprintf(stderr, "brisktune: %s is not a regular file; the default options are used.\n",
                         windowOptionsFilePath().c_str());
        return WindowOptions();
    }
    std::string text(kMaxFileBytes + 1, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || got > kMaxFileBytes)
        return WindowOptions();
    text.resize(got);
    return parseWindowOptions(text);
}

bool saveWindowOptionsFile(const WindowOptions& options)
{
    std::error_code ec;
    std::filesystem::create_directories(settingsFolderPath(), ec);

    const std::string text = formatWindowOptions(options);
    const std::string target = windowOptionsFilePath();
    // Beside it as ".new", which a save that was killed leaves behind and the next
    // one removes; the settings' mode is what a new file of the user's gets.
    const std::string fresh = target + ".new";
    return platform::replaceFileThrough(target.c_str(), fresh.c_str(), text.data(), text.size(),
                                        0666 & ~platform::currentUmask()) == 0;
}

void LoadWindowOptions()
{
    app().options = loadWindowOptionsFile();
}

void SaveWindowOptions()
{
    if (!saveWindowOptionsFile(app().options))
        std::fprintf(stderr,
                     "brisktune: cannot save the options to %s; they will not be remembered at the next start.\n",
                     windowOptionsFilePath().c_str());
}

}  // namespace brisktune
