// The albums of a brisktune-cli run with --album-gain: the files found in one folder
// PATH (and, with -r, in one of its subfolders) are an album. Each converted file's
// worker hands over what the file gives its album (conversion/album_gain.h); when the
// album's last file has ended, AlbumLoudness over the converted files is written into
// all their MP3s. After a stop, the albums are written over the files converted by then.
#pragma once

#include <string>
#include <vector>

#include "cli/progress_display.h"
#include "cli/workers.h"
#include "conversion/album_gain.h"

class Albums {
public:
    // The albums of `jobs` (their `album` numbers); the jobs failed or skipped before
    // the run are not waited for. `jobs` must outlive this.
    explicit Albums(const std::vector<CliJob>& jobs);

    // What the job `index` gives its album (its worker's AlbumMember), before it ends.
    void take(int index, AlbumMember member);

    // The job `index` has ended, `converted` or not. A converted file whose member never
    // came gets a note. When its album has no file left to wait for, the album is
    // written, with its line (ReportAlbum) and a note for each MP3 that could not be
    // given its values.
    void ended(int index, bool converted, ProgressDisplay& display);

    // Writes every album still waiting for files (after a stop), over what was converted.
    void endAll(ProgressDisplay& display);

private:
    struct Album {
        int waiting = 0;  // files not ended yet
        int skipped = 0;  // files skipped before the run (--existing skip): not in it
        std::vector<int> jobs;
        bool written = false;
    };
    void write(Album& album, ProgressDisplay& display);

    const std::vector<CliJob>& jobs_;
    std::vector<Album> albums_;
    std::vector<AlbumMember> members_;  // by job
    std::vector<bool> given_;           // by job: its member arrived
};
