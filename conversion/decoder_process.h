// The decoder process runner.
//
// Brisktune does not decode AAC itself: for every file it converts it runs the FAAD2
// decoder `faad` from the program folder, which writes the decoded audio to a WAV
// file. This file runs that child (through platform/process.h) and drains its output.
// The program folder is the caller's (the window keeps it in converter/program_folder.h,
// brisktune-cli asks the platform); nothing here is process-wide.
//
// Everything runs on the caller's thread and returns when the child has gone.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Size of a path buffer; a path holds at most 1,023 bytes.
constexpr uint32_t kPathBufferSize = 1024;

// Size of the buffer the decoder's output is read into (one per run).
constexpr uint32_t kDecoderOutputSize = 16384;

// Watches a decoder run, e.g. to keep the window alive while the decoder works.
// Called on the runner's thread with:
//   state 0 once before the first read,
//   state 1 after every read of the decoder's output, the final failing one (end of
//           output) included; `output` holds the `size` bytes just read (0 at the end),
//   state 2 once after the decoder has been ended and reaped.
// `output` points into the run's output buffer (valid during the call only;
// its text is FAAD2's progress, never interpreted here); for states 0 and 2 size is
// 0. Return non-zero to go on, 0 to have the decoder killed at once (the Stop
// button): no more reads follow, then state 2. The result of state 2 is ignored.
// When the decoder cannot be started the observer still sees 0, one 1 (size 0), 2.
typedef int (*DecoderObserver)(int state, const char* output, uint32_t size, void* context);

// programFolder (ending in '/') + "faad", or "" when programFolder is empty or the
// result would not fit 1,023 bytes.
std::string DecoderPath(const std::string& programFolder);

// True when the decoder in `programFolder` exists and may be executed.
bool DecoderPresent(const std::string& programFolder);

// How a decoder run ended, as the process runner saw it.
struct DecoderRun {
    bool started = false;  // the decoder was executed
    int startError = 0;    // errno of the step that failed when not started (0: no program folder,
                           // or a path that does not fit 1,023 bytes)
    bool stopped = false;  // the observer asked to end it (Stop)
    bool killed = false;   // the runner killed it (Stop, or still alive after its output ended)
    int signal = 0;        // the signal that ended it, 0 if none
    bool exited = false;   // it ended through exit(); exitCode holds its code
    int exitCode = 0;
};

// Runs `<programFolder>faad -d -o <outputPath> -- <sourcePath>` (an argument vector,
// no shell: spaces, quotes, a leading '-' and any other letters in the paths pass as
// they are) and returns after the decoder has ended. -d has the decoder mix 5.1 down
// to stereo. Returns true when the decoder was started, false when it was not: no
// program folder, a path that does not fit 1,023 bytes (the observer is then not
// called), or the decoder missing or not executable. `observer` may be null;
// `context` is passed to it untouched; `run`, when given, is told how it ended.
//
// FAAD2 exits with 0 even when it fails and its last words say nothing reliable (it
// prints its closing line after giving up on a damaged file too), so its outcome is
// learnt from what lies at `outputPath` afterwards: the decoded length against the
// source's own (see conversion/source_preparation.h).
bool DecodeToWav(const std::string& programFolder, const char* sourcePath, const char* outputPath,
                 DecoderObserver observer, void* context, DecoderRun* run = nullptr);

// Runs arguments[0] (a program path; no search in PATH) with `arguments` as its
// argument vector, reading its standard output and standard error into an output
// buffer of kDecoderOutputSize bytes until they end, with the observer states described
// above, then ends the child (killing it if it still lives) and reaps it. Returns
// true when the child was started; `run`, when given, is told how it ended.
bool RunPiped(const std::vector<std::string>& arguments, DecoderObserver observer, void* context,
              DecoderRun* run = nullptr);
