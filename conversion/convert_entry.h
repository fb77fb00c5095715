// Converting one entry: the one operation that the window's conversion job and
// brisktune-cli share. It prepares the source, has faad decode it into the temporary
// WAV file while the streaming encoder (conversion/stream_encode.h) follows and
// encodes it, then checks the MP3 and gives it its name.
//
// The call runs on the caller's thread and returns when the entry is done (the
// encoder's threads have ended by then). Nothing here is process-wide: the binding,
// the paths and the callbacks come from the caller, who owns them for the duration of
// the call.
#pragma once

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "audio/mp3_encoder.h"
#include "conversion/book_parts.h"
#include "conversion/decoder_process.h"
#include "conversion/loudness.h"
#include "conversion/output_names.h"
#include "conversion/tonekit_binding.h"

// The progress function: given the whole-number percentage (0 to 100) of the entry's
// audio the encoder has taken, returns 1 to go on, 0 to stop.
using EntryProgress = Ram2Mp3Progress;

enum class ConvertOutcome {
    Converted,  // the MP3 was written to the end
    Stopped,    // the progress function answered 0; with keepStopped the MP3 encoded so
                // far is kept where no file had its name (none when the stop came first)
    Failed,     // nothing was converted and no MP3 of this entry is left; see reason
    Skipped,    // with ExistingMp3::Skip, an MP3 lay at the output's name when the new one
                // was complete: it was left, and the new one dropped
};

struct ConvertResult {
    ConvertOutcome outcome = ConvertOutcome::Failed;
    std::string reason;  // for Failed: what went wrong, in words for the user
    // For Converted: what the user should know although the MP3 was written, such as
    // a source tag that could not be read or a picture left out; "" for nothing. One
    // line, several notes joined by "; ".
    std::string notes;
    // For Converted: the MP3s written, in order (one, or a split book's parts); the one
    // MP3's name is the one it took (ExistingMp3::Number may have numbered it).
    std::vector<std::string> outputs;
    bool book = false;  // the source was split by its chapters into `outputs`
    // For Converted with albumGain: the loudness of the outputs' audio together, its
    // gating blocks kept (AlbumLoudness); not measured otherwise.
    Loudness loudness;
};

struct ConvertRequest {
    const TonekitBinding* binding = nullptr;  // loaded; its ResampleAudioBuffer is used
    const char* sourcePath = nullptr;         // the AAC, M4A or MP4 file
    const char* outputPath = nullptr;         // the MP3 to write (see `existing`)
    int32_t bitrate = 128;                    // kbit/s: 256, 128, 64 or 32
    const char* tempWavPath = nullptr;        // "tmp.000" in the private temporary folder
    // The program folder, ending in '/', where the decoder (faad) lies.
    const char* programFolder = nullptr;
    // The folder, ending in '/', that the encoder module (lame_enc.so) is loaded from.
    // Null: the program folder.
    const char* encoderFolder = nullptr;
    // Put the source's tags and pictures in front of the MP3 (RenderMp3Tags), with its
    // chapters and its ReplayGain.
    bool writeTags = true;
    // With writeTags: the MP3s also carry the album's ReplayGain frames, as placeholders
    // that WriteAlbumGain (conversion/album_gain.h) fills in once every file of the
    // album is measured; the result's `loudness` keeps what the album needs.
    bool albumGain = false;
    // A source with chapters becomes one MP3 per chapter (conversion/book_parts.h) in
    // the folder BookFolderFor(outputPath), instead of the MP3 at outputPath; a source
    // without chapters is converted as ever.
    bool splitChapters = false;
    BookSplit split;  // how long the parts may be, how their names are made
    // With splitChapters: the MP3s that other entries of the same batch write (as
    // NormalPath, conversion/file_paths.h, spells them). A part whose path is
    // one of them is numbered instead ("01 - Intro (2).mp3"), so that a book's folder
    // that is also a folder of the batch's sources never has two of its MP3s take one
    // name. Null: none. Must outlive the call.
    const std::set<std::string>* batchOutputs = nullptr;
    // Called before the encoding starts and after it ends to learn whether a stop was
    // asked for, while the decoder runs with the share of the source's length the
    // encoder has read, and then about fifty times a second until the encoding ends:
    // once it has answered 0 it must keep answering 0 for the rest of the entry. May be
    // null (never stops).
    EntryProgress progress = nullptr;
    // Encoder streams the file may use at once (1 or more; 0 counts as 1).
    int encoderStreams = 1;
    // How many of those streams the file may use now, when that changes while it
    // converts (brisktune-cli raises it when other workers run out of files); read
    // about fifty times a second, and counted as 1 to encoderStreams. Null: all of them.
    const std::atomic<int>* streamsNow = nullptr;
    // What to do with a file at outputPath when the MP3 is complete: replace it (the
    // default), leave it and give Skipped, or leave it and take the first free numbered
    // name on `numberedFrom` ("song.mp3" gives "song (2).mp3" ...; null: outputPath).
    // A split book's parts always replace what is in the book's folder.
    ExistingMp3 existing = ExistingMp3::Replace;
    const char* numberedFrom = nullptr;
    // A stop keeps the MP3 encoded so far, shorter but complete, where no file had its
    // name (the window's way); otherwise a stop leaves no MP3.
    bool keepStopped = false;
    // Called while the decoder runs (see DecoderObserver); may be null.
    DecoderObserver decoderObserver = nullptr;
    void* observerContext = nullptr;
    // A decoder whose WAV has not grown for this long is ended and the entry fails;
    // zero or less: never.
    std::chrono::milliseconds decoderStallLimit = kDecoderStallLimit;
};

// Converts one entry with the decoder and the encoder module of the request's
// folders. In order:
//   - the temporary WAV file is removed (a stale one is never encoded);
//   - a missing source fails with "No such file", one that is not a regular file
//     (after symbolic links: a FIFO, a device) with "not a regular file";
//   - an output that cannot be created or written fails with
//     "Cannot write <output path>: <reason>" before anything is decoded (nothing is
//     made under the output's name for that check; an existing file is untouched);
//   - a missing decoder fails with "The decoder (faad) is missing from <folder>", an
//     encoder module that is missing or cannot be loaded with "lame_enc.so ...";
//   - the source is probed (conversion/source_preparation.h): one that cannot be read
//     fails with "Cannot read <path>: <system's words>", one without AAC audio saying
//     what it is ("<name> cannot be converted: it holds no audio track" ...), a damaged
//     container with "<name> could not be decoded: it is damaged (...)"; the AAC track
//     of every MP4 is copied beside the temporary WAV for faad (which then never reads
//     the MP4 itself);
//   - the MP3 is written into a part file beside its name (platform/part_file.h), the
//     source's tags in front when writeTags is set (its chapters as chapter frames,
//     its ReplayGain measured while it is encoded), while the decoder writes the WAV
//     and the encoder follows it; a decoder that cannot be started fails with "The
//     decoder (faad) in <folder> could not be started: <system's words>; ...", and a
//     stop asked for meanwhile gives Stopped;
//   - a decoder killed by a signal, a temporary folder that filled up ("No space left
//     on device"), and decoded audio that ends before the container says it does fail
//     with those reasons; a decoder whose WAV has not grown for decoderStallLimit
//     (whether it prints meanwhile or not) is killed and the entry fails with "<name>
//     could not be decoded: the decoder made no progress for 30 s"; only the source's
//     audio is encoded (the encoder's priming and padding left out as the container
//     states them);
//   - the MP3 is checked frame by frame (conversion/mp3_check.h): a mismatch fails the
//     entry saying what is wrong;
//   - the part file takes the output's name, replacing a file there; a failure of the
//     rename (the output, or its folder, removed or replaced meanwhile) is named as
//     such;
//   - the temporary WAV and the copy of the track are removed, and on a failure the
//     part file, in every case; an older file at the output is only ever replaced by
//     a complete MP3 (or, with keepStopped, never by a stopped one).
// A book split by its chapters (splitChapters, a source with chapters) is decoded
// whole first, then each part is encoded from it into its own part file in the
// book's folder (made when missing; a file in its place fails the entry) and
// checked; only when every part is sound do they all take their names. A failure
// removes them all; a stop with keepStopped keeps the parts done and the one under
// way, as a stopped file.
ConvertResult ConvertEntry(const ConvertRequest& request);
