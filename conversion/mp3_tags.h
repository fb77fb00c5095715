// Carrying a source's tags and pictures into its MP3. This is the one place that uses
// TagLib: nothing of it shows in this header.
//
// The source's tags are read from the iTunes-style atoms of an MP4 file (.m4a, .mp4)
// or from an ID3v2 tag in front of a raw AAC stream, and written into the finished MP3
// as one ID3v2.3 tag in front of its audio. Texts are Latin-1 where they can be, else
// UTF-16. Pictures keep their bytes; only JPEG and PNG are carried, the first as the
// front cover. The mapping is tabled in README.md.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The tags of the source at `sourcePath` as one ID3v2.3 tag, in *tag, for the front of
// its MP3 (empty when the source has none). Returns the notes WriteMp3Tags would.
std::string RenderMp3Tags(const std::string& sourcePath, std::vector<uint8_t>* tag);

// Writes the tags of the source at `sourcePath` into the finished MP3 at `mp3Path`
// (a symbolic link is followed), replacing an ID3v2 tag that is already in front of
// its audio. A source without tags leaves the MP3 untouched. The tagged MP3 is written
// as a new file and renamed over the old one, so a failure leaves the MP3 as it was.
//
// Never fails the conversion: returns "" when every tag the source holds was carried,
// else notes for the user, joined by "; " on one line: a tag that could not be read,
// a picture left out for being neither JPEG nor PNG, a tag that could not be written.
std::string WriteMp3Tags(const std::string& sourcePath, const std::string& mp3Path);

// The new file WriteMp3Tags writes the tagged MP3 into before renaming it over the MP3:
// hidden, beside the MP3 (beside the file a link leads to), ".<name>.tags". A process
// that ends a conversion by force removes it along with the unfinished MP3.
std::string Mp3TagsTemporaryPath(const std::string& mp3Path);
