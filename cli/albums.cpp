/*
 * Tracks each album's pending files and writes its album gain once they have all ended: the
 * constructor counts the runnable jobs of each album, take stores a job's member and marks it
 * given, ended counts the job down and writes the album at zero, and endAll writes any album not
 * yet written. Writing combines the loudness of the given members and stamps it into every output
 * of theirs.
 */
#include "cli/albums.h"

#include "conversion/file_paths.h"
#include "conversion/loudness.h"

Albums::Albums(const std::vector<CliJob>& jobs) : jobs_(jobs), members_(jobs.size()), given_(jobs.size(), false)
{
    for (size_t i = 0; i < jobs.size(); ++i) {
        const CliJob& job = jobs[i];
        // Jobs without an album, or failed before the run, are never waited for, so they cannot
        // hold an album open.
        if (job.album < 0 || !job.failure.empty())
            continue;
        if (static_cast<size_t>(job.album) >= albums_.size())
            albums_.resize(static_cast<size_t>(job.album) + 1);
        Album& album = albums_[static_cast<size_t>(job.album)];
        if (job.skipped) {
            ++album.skipped;
            continue;
        }
        album.jobs.push_back(static_cast<int>(i));
        ++album.waiting;
    }
}

void Albums::take(int index, AlbumMember member)
{
    members_[static_cast<size_t>(index)] = std::move(member);
    given_[static_cast<size_t>(index)] = true;
}

void Albums::ended(int index, bool converted, ProgressDisplay& display)
{
    const int number = jobs_[static_cast<size_t>(index)].album;
    if (number < 0 || static_cast<size_t>(number) >= albums_.size())
        return;
    if (converted && !given_[static_cast<size_t>(index)])
        ReportNote(display, jobs_[static_cast<size_t>(index)].source,
                   "its loudness did not reach its album, so its REPLAYGAIN_ALBUM_* frames keep their placeholders");
    Album& album = albums_[static_cast<size_t>(number)];
    // An album of three runnable jobs reaches 0 at its third ended call, whichever order they end
    // in.
    if (--album.waiting == 0)
        write(album, display);
}

void Albums::endAll(ProgressDisplay& display)
{
    for (Album& album : albums_)
        if (!album.written)
            write(album, display);
}

void Albums::write(Album& album, ProgressDisplay& display)
{
    // Set before any early return, so endAll never writes an album twice, even one with nothing
    // measured.
    album.written = true;
    std::vector<const Loudness*> measured;
    for (int index : album.jobs)
        if (given_[static_cast<size_t>(index)])
            measured.push_back(&members_[static_cast<size_t>(index)].loudness);
    if (measured.empty())
        return;  // nothing of it converted
    const Loudness loudness = AlbumLoudness(measured);
    // Silence alone has no loudness: the frames keep their placeholders, as a silent
    // track's own do.
    if (!loudness.measured)
        return;
    for (int index : album.jobs) {
        if (!given_[static_cast<size_t>(index)])
            continue;
        for (const std::string& output : members_[static_cast<size_t>(index)].outputs) {
            const std::string failure = WriteAlbumGain(output, loudness);
            if (!failure.empty())
                ReportNote(display, jobs_[static_cast<size_t>(index)].source, failure);
        }
    }
    // album.jobs holds at least one job here, since measured is not empty.
    const std::string& first = jobs_[static_cast<size_t>(album.jobs.front())].source;
    ReportAlbum(display, FolderOf(first), ReplayGainText(loudness.gainDb()), static_cast<int>(measured.size()),
                album.skipped);
}
