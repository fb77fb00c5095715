// The steps around the decoder that make its outcome trustworthy: before it, the
// source is probed (conversion/media_probe.h), a file that holds no AAC audio is
// refused with what it is, and an AAC track faad's MP4 reader cannot reach is copied
// into an audio-only MP4 beside the temporary WAV; after it, the decoded length is
// judged against the source's own and more than two channels are mixed down.
//
// Everything runs on the caller's thread. The PreparedSource is the caller's; it owns
// the copy of the track, which goes with it.
#pragma once

#include <string>

#include "conversion/decoder_process.h"
#include "conversion/media_probe.h"

// Names of the engine's other files in the private temporary folder.
constexpr const char* kTempCopyName = "tmp.001.m4a";      // the copied AAC track
constexpr const char* kTempAdtsCopyName = "tmp.001.aac";  // the same as a raw stream (faad
                                                          // picks its reader by the name)
constexpr const char* kTempMixName = "tmp.002";           // the stereo WAV being mixed down

struct PreparedSource {
    PreparedSource() = default;
    PreparedSource(const PreparedSource&) = delete;
    PreparedSource& operator=(const PreparedSource&) = delete;
    ~PreparedSource();  // removes the copy

    std::string sourcePath;  // the user's file
    MediaProbe probe;        // what it holds
    std::string decodePath;  // what the decoder is given: the source or the copy
    std::string copyPath;    // the copy in the private temporary folder; "" when none
};

// Probes `sourcePath` and, when the decoder cannot be given the file itself, copies
// its first AAC track into kTempCopyName in the folder of `tempWavPath`. Returns ""
// when `prepared` is ready for decoding, else the reason for the user, naming the file:
// "Cannot read <path>: Permission denied; ...", "<name> cannot be converted: it holds no
// audio track" (or "holds ALAC audio, not AAC", "is an MP3 file, not AAC", "is not a
// media file"), "<name> could not be decoded: it is damaged (...)", or the copy's
// failure with the system's words ("No space left on device").
std::string PrepareSource(const std::string& sourcePath, const std::string& tempWavPath, PreparedSource& prepared);

// Judges the decoder's run and the WAV it left at `wavPath`, and mixes a WAV of more
// than two channels down to stereo in place. Returns "" when the WAV holds the whole
// source for the reader, else the reason: "the decoder was killed by signal N", the
// temporary folder's "No space left on device", or that the file is damaged (the
// decoded audio is shorter than the source's own sample count explains: the first
// frame the decoder holds back, and half a frame more).
std::string FinishDecodedWav(const PreparedSource& prepared, const DecoderRun& run, const std::string& wavPath);

// FinishDecodedWav's judgement without the mix-down, for a WAV whose samples were
// taken while it was written: `decodedSeconds` is the decoded length the caller
// measured (0 when the WAV held no samples it could read; past 4 GiB a WAV's own size
// field has wrapped, so it cannot be asked).
std::string JudgeDecodedRun(const PreparedSource& prepared, const DecoderRun& run, const std::string& wavPath,
                            double decodedSeconds);
