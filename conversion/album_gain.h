// An album's ReplayGain. Every file of an album is converted with placeholders for the
// album's values (ConvertRequest::albumGain) and with its loudness blocks kept; once
// all of them are measured, AlbumLoudness over their blocks is written into each MP3
// over those placeholders, in place.
//
// brisktune-cli converts an album's files in several worker processes: each worker
// hands what its file gives the album to the parent as a file (SaveAlbumMember), and
// the parent writes the album's values once the album's last file is done.
#pragma once

#include <string>
#include <vector>

#include "conversion/loudness.h"

// What one converted source gives its album: the loudness of its audio, gating blocks
// kept, and the MP3s it became (one, or a book's chapters), in order.
struct AlbumMember {
    Loudness loudness;
    std::vector<std::string> outputs;
};

// Writes `member` into the file at `path` (replaced), for LoadAlbumMember in another
// process of this program on this machine. "" on success, else the reason.
std::string SaveAlbumMember(const std::string& path, const AlbumMember& member);

// Reads the file SaveAlbumMember wrote into *member. False for a file that is missing,
// cut short or not such a file (*member is then unspecified).
bool LoadAlbumMember(const std::string& path, AlbumMember* member);

// Writes the album's ReplayGain (`album`: measured, as AlbumLoudness gives it) into the
// MP3 at `mp3Path`: the values of its TXXX frames REPLAYGAIN_ALBUM_GAIN and
// REPLAYGAIN_ALBUM_PEAK over their placeholders, and the album gain field of its LAME
// tag (with the tag's CRC). Nothing else in the file changes, and nothing is read but
// its ID3v2 tag's frame headers, its text frames and its first audio frame.
// "" on success; else the reason, and the file as it was: an MP3 whose tag lacks the
// placeholders (converted without them, or written since) is refused.
std::string WriteAlbumGain(const std::string& mp3Path, const Loudness& album);
