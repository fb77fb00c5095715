/*
 * Builds MP3 paths from a folder and a source name, and gives each entry of a batch a path no
 * earlier entry took by numbering repeats; each result is checked against kMaxPathBytes and comes
 * back "" rather than cut.
 */
#include "conversion/output_names.h"

std::string OutputPathFor(const std::string& folder, const std::string& name)
{
    // The name's last 4 bytes are its extension; a shorter name loses all of it.
    std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
    // For example, "/out/" and "song.m4a" give "/out/song.mp3"; a name of 4 bytes or fewer gives
    // "/out/.mp3".
    std::string path = folder + stem + ".mp3";
    return path.size() > kMaxPathBytes ? std::string() : path;
}

std::string NumberedOutputPath(const std::string& path, unsigned number)
{
    if (number < 2)
        return path;
    const std::string ending = ".mp3";
    const bool endsInMp3 =
        path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
    const std::string stem = endsInMp3 ? path.substr(0, path.size() - ending.size()) : path;
    const std::string numbered = stem + " (" + std::to_string(number) + ")" + (endsInMp3 ? ending : std::string());
    return numbered.size() > kMaxPathBytes ? std::string() : numbered;
}

std::string ClaimOutputPath(OutputNameKeeper& keeper, const std::string& path)
{
    if (path.empty() || path.size() > kMaxPathBytes)
        return "";
    std::string candidate = path;
    // With "a.mp3" and "a (2).mp3" taken, the loop yields "a (3).mp3"; it starts at 2 because
    // NumberedOutputPath returns the path unchanged below that.
    for (unsigned number = 2; keeper.taken.count(candidate); ++number) {
        candidate = NumberedOutputPath(path, number);
        if (candidate.empty())
            return "";
    }
    keeper.taken.insert(candidate);
    return candidate;
}
