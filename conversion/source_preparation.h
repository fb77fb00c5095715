// The steps around the decoder that make its outcome trustworthy: before it, the
// source is probed (conversion/media_probe.h), a file that holds no AAC audio is
// refused with what it is, the AAC track of every MP4 (and of any other container but
// a raw ADTS stream) is copied into a file faad reads whole, and where the source's audio lies is read from the
// container (conversion/aac_timing.h); after it, the decoded length is judged against that.
//
// Everything runs on the caller's thread. The PreparedSource is the caller's; it owns
// the copy of the track, which goes with it.
#pragma once

#include <string>

#include "conversion/aac_timing.h"
#include "conversion/decoded_wav.h"
#include "conversion/decoder_process.h"
#include "conversion/media_probe.h"

// Names of the engine's other files in the private temporary folder.
constexpr const char* kTempCopyName = "tmp.001.m4a";      // the copied AAC track
constexpr const char* kTempAdtsCopyName = "tmp.001.aac";  // the same as a raw stream (faad
                                                          // picks its reader by the name)

struct PreparedSource {
    PreparedSource() = default;
    PreparedSource(const PreparedSource&) = delete;
    PreparedSource& operator=(const PreparedSource&) = delete;
    ~PreparedSource();  // removes the copy

    std::string sourcePath;  // the user's file
    MediaProbe probe;        // what it holds
    AacTiming timing;        // where its audio lies in what faad writes
    std::string decodePath;  // what the decoder is given: the source or the copy
    std::string copyPath;    // the copy in the private temporary folder; "" when none
};

// Probes `sourcePath` and, unless it is a raw ADTS stream (decoded as it is), copies its
// first AAC track into kTempCopyName (or kTempAdtsCopyName) in the folder of
// `tempWavPath`, and reads where
// the audio lies. Returns "" when `prepared` is ready for decoding, else the reason for
// the user, naming the file: "Cannot read <path>: Permission denied; ...", "<name>
// cannot be converted: it holds no audio track" (or "holds ALAC audio, not AAC", "is an
// MP3 file, not AAC", "is not a media file"), "<name> could not be decoded: it is
// damaged (...)", or the copy's failure with the system's words ("No space left on
// device").
std::string PrepareSource(const std::string& sourcePath, const std::string& tempWavPath, PreparedSource& prepared);

// Judges the decoder's run by the WAV it left at `wavPath`, whose layout is `layout`
// (null when the decoder left no WAV the encoder takes). Returns "" when the WAV holds
// the source's audio, else the reason: "the decoder made no progress for 30 s" (a run
// ended as stalled, with its limit), "the decoder was killed by signal N", the
// temporary folder's "No space left on device", or that the file is damaged (the
// decoded audio ends more than a frame and a half before the container says the audio
// does).
std::string JudgeDecodedRun(const PreparedSource& prepared, const DecoderRun& run, const std::string& wavPath,
                            const WavLayout* layout);
