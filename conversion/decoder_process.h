// The decoder process runner.
//
// Brisktune does not decode AAC itself: for every file it converts it runs the FAAD2
// decoder `faad` from the program folder, which writes the decoded audio to a WAV
// file. This file runs that child (through platform/process.h) and drains its output.
// The program folder is the caller's (the window keeps it in converter/program_folder.h,
// brisktune-cli asks the platform); nothing here is process-wide.
//
// A decoder whose WAV stops growing is ended: faad may hang on a damaged file, still
// printing (an MP4 whose item size is absurd has it write single bytes to standard
// error without end) or silent; its chatter is not progress, its audio is.
//
// Everything runs on the caller's thread and returns when the child has gone.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

// Size of a path buffer; a path holds at most 1,023 bytes.
constexpr uint32_t kPathBufferSize = 1024;

// Size of the buffer the decoder's output is read into (one per run).
constexpr uint32_t kDecoderOutputSize = 16384;

// Below this much room left in its folder, a decoder whose WAV stopped growing ran out
// of space.
constexpr uint64_t kFullFolderBytes = 1024 * 1024;

// True when `folder` ("" for the working folder) has less than kFullFolderBytes left.
bool FolderFull(const std::string& folder);

// How long a decoder may go without its WAV growing before it is ended as stalled.
constexpr std::chrono::milliseconds kDecoderStallLimit{30000};

// How long a watched run waits for the decoder's output before it looks at the WAV
// (and tells the observer, state 3) anyway: the longest a silent decoder keeps the
// window from answering Stop, and by how much a stall may outlast its limit.
constexpr std::chrono::milliseconds kDecoderWakeInterval{100};

// Watches a decoder run, e.g. to keep the window alive while the decoder works.
// Called on the runner's thread with:
//   state 0 once before the first read,
//   state 1 after every read of the decoder's output, the final failing one (end of
//           output) included; `output` holds the `size` bytes just read (0 at the end),
//   state 3 only in a run watched for stalls (DecodeToWav, or RunPiped given a
//           watched file): after every kDecoderWakeInterval (or shorter, for a short
//           stall limit) in which the decoder wrote nothing; size 0, and its output
//           has not ended,
//   state 2 once after the decoder has been ended and reaped.
// `output` points into the run's output buffer (valid during the call only;
// its text is FAAD2's progress, never interpreted here); for states 0, 2 and 3 size
// is 0. Return non-zero to go on, 0 to have the decoder killed at once (the Stop
// button): no more reads follow, then state 2. The result of state 2 is ignored.
// A watched run whose limit is found passed after a call of state 1 or 3 that answered
// non-zero is ended the same way (no more reads, then state 2), as stalled.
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
    // The runner killed it because its WAV had not grown for stallLimit (killed is set
    // too; stopped is not).
    bool stalled = false;
    std::chrono::milliseconds stallLimit{0};  // the limit the run was held to; 0: none
    // In a watched run: the folder of the WAV had less than kFullFolderBytes left at a
    // moment the WAV was not growing, or when the decoder's output ended. Recorded then,
    // since another process may free space before the run is judged.
    bool folderFilled = false;
};

// How a run is watched for stalls.
struct DecoderWatchOptions {
    // The file whose growth is the decoder's progress (its WAV); "" watches nothing.
    std::string watchedPath;
    // How long it may go without growing; zero or less watches nothing.
    std::chrono::milliseconds stallLimit = kDecoderStallLimit;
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
//
// The run is watched for stalls: when the size of the file at `outputPath` has not
// grown for `stallLimit` (from the start, so a decoder that never makes the file counts
// too), the decoder is killed and reaped and `run` says stalled. Zero or less: no watch.
bool DecodeToWav(const std::string& programFolder, const char* sourcePath, const char* outputPath,
                 DecoderObserver observer, void* context, DecoderRun* run = nullptr,
                 std::chrono::milliseconds stallLimit = kDecoderStallLimit);

// Runs arguments[0] (a program path; no search in PATH) with `arguments` as its
// argument vector, reading its standard output and standard error into an output
// buffer of kDecoderOutputSize bytes until they end, with the observer states described
// above, then ends the child (killing it if it still lives) and reaps it. With `watch`
// naming a file and a limit, the child is ended as stalled when that file has not grown
// for the limit, as DecodeToWav does. Returns true when the child was started; `run`,
// when given, is told how it ended.
bool RunPiped(const std::vector<std::string>& arguments, DecoderObserver observer, void* context,
              DecoderRun* run = nullptr, const DecoderWatchOptions& watch = DecoderWatchOptions());
