// Converting one entry: the one operation that the window's conversion job and
// brisktune-cli share. It decodes the source with faad into the temporary WAV file,
// loads the samples whole, and has RAM2MP3 (through the binding) write the MP3.
//
// Everything runs on the caller's thread; the call returns when the entry is done.
// Nothing here is process-wide: the binding, the paths and the callbacks come from
// the caller, who owns them for the duration of the call.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "audio/mp3_encoder.h"
#include "conversion/decoder_process.h"
#include "conversion/tonekit_binding.h"

// RAM2MP3's progress function: given the whole-number percentage (0 to 100) of the
// entry's samples the encoder has taken, returns 1 to go on, 0 to stop.
using EntryProgress = Ram2Mp3Progress;

enum class ConvertOutcome {
    Converted,  // the MP3 was written to the end
    Stopped,    // the progress function answered 0: the MP3 written so far is flushed
                // and kept (none when the stop came before encoding)
    Failed,     // nothing was converted and no MP3 of this entry is left; see reason
};

struct ConvertResult {
    ConvertOutcome outcome = ConvertOutcome::Failed;
    std::string reason;  // for Failed: what went wrong, in words for the user
    // For Converted: what the user should know although the MP3 was written, such as
    // a source tag that could not be read or a picture left out; "" for nothing. One
    // line, several notes joined by "; ".
    std::string notes;
};

struct ConvertRequest {
    const TonekitBinding* binding = nullptr;  // loaded; OpenWAV, ReadWAV, CloseWAV and
                                              // RAM2MP3 are used
    const char* sourcePath = nullptr;         // the AAC, M4A or MP4 file
    const char* outputPath = nullptr;         // the MP3 to write (replaced when it exists)
    int32_t bitrate = 128;                    // kbit/s: 256, 128, 64 or 32
    const char* tempWavPath = nullptr;        // "tmp.000" in the private temporary folder
    // The program folder, ending in '/', where the decoder (faad) lies.
    const char* programFolder = nullptr;
    // The folder, ending in '/', that tonekit.so loads the encoder module
    // (lame_enc.so) from: its host program's folder. Null: the program folder.
    const char* encoderFolder = nullptr;
    // Carry the source's tags and pictures into the finished MP3 (WriteMp3Tags).
    bool writeTags = true;
    // Called by the encoder before every 64 KiB piece, and once more by this function
    // before the encoding starts and after it ends to learn whether a stop was asked
    // for: once it has answered 0 it must keep answering 0 for the rest of the entry.
    // With encoderStreams, also while the decoder runs, with the share of the source's
    // length the encoder has read. May be null (never stops).
    EntryProgress progress = nullptr;
    // brisktune-cli's engine: above 0, the decoded WAV is read in ranges while the
    // decoder writes it and encoded by conversion/stream_encode.h with up to this many
    // encoder streams at once, instead of being loaded whole for RAM2MP3; its length is
    // then not limited to 4 GiB, and the MP3 appears at the output only when complete
    // (a stop leaves none). The window leaves it 0.
    int encoderStreams = 0;
    // How many of those streams the file may use now, when that changes while it
    // converts (brisktune-cli raises it when other workers run out of files); read
    // about fifty times a second, and counted as 1 to encoderStreams. Null: all of them.
    const std::atomic<int>* streamsNow = nullptr;
    // Called while the decoder runs (see DecoderObserver); may be null.
    DecoderObserver decoderObserver = nullptr;
    void* observerContext = nullptr;
};

// Converts one entry with the decoder and the encoder module of the request's
// folders. In order:
//   - the temporary WAV file is removed (a stale one is never encoded);
//   - a missing source fails with "No such file", one that is not a regular file
//     (after symbolic links: a FIFO, a device) with "not a regular file";
//   - an output that cannot be created or written fails with
//     "Cannot write <output path>: <reason>" before anything is decoded (nothing is
//     made under the output's name for that check; an existing file is untouched);
//   - a missing decoder fails with "The decoder (faad) is missing from <folder>", a
//     missing encoder module with "lame_enc.so is missing from <folder>";
//   - the source is probed (conversion/source_preparation.h): one that cannot be read
//     fails with "Cannot read <path>: <system's words>", one without AAC audio saying
//     what it is ("<name> cannot be converted: it holds no audio track" ...), a damaged
//     container with "<name> could not be decoded: it is damaged (...)"; an AAC track
//     that faad cannot be given in its file is copied beside the temporary WAV;
//   - the decoder writes the temporary WAV; one that cannot be started fails with
//     "The decoder (faad) in <folder> could not be started: <system's words>; ...";
//     a stop asked for meanwhile (the observer ending the decoder, then the progress
//     function answering 0) gives Stopped;
//   - a decoder killed by a signal, a temporary folder that filled up ("No space left
//     on device"), and a decoded length short of the source's sample count fail with
//     those reasons; more than two channels are mixed down to stereo;
//   - a WAV that is missing, refused by the reader or empty fails with
//     "<name> could not be decoded: ...";
//   - the samples are loaded whole (blocks of 65,536 bytes, at most the data size the
//     file declares); no memory for them fails with "Not enough memory ...";
//   - RAM2MP3 encodes the bytes actually loaded, described by the WAV's own format,
//     at speed 1.0, without a VBR header, into a part file that becomes the output
//     when complete (RAM2MP3's rule: a stopped MP3 only takes a free name); its
//     failure fails the entry with the reason (an output, or its folder, removed or
//     replaced before the end is named as such) and leaves an older file untouched;
//   - the sample memory is freed, and the temporary WAV and the copy of the track are
//     removed, in every case;
//   - an MP3 written to the end gets the source's tags when writeTags is set (their
//     notes in the result); a stopped one gets none.
ConvertResult ConvertEntry(const ConvertRequest& request);
