// What the fault tests need around real processes: brisktune-cli started in the
// background, waiting on conditions with a deadline, the part files and temporary
// folders a run leaves, and a finished child's pid.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A brisktune-cli run in the background; its output goes to two files.
struct BackgroundCli {
    pid_t pid = -1;
    std::string outPath, errPath;
};

// Starts brisktune-cli with `arguments`, TMPDIR `tmpdir` (when not empty), standard
// output and error into the files `logPrefix` + "out" and + "err". `program`: the
// brisktune-cli to run ("": the one in the program folder).
BackgroundCli StartCli(const std::vector<std::string>& arguments, const std::string& tmpdir,
                       const std::string& logPrefix, const std::string& program = "");

// Waits up to `seconds` for the run to end; its exit status (128 + signal), or -1
// when it is still running (it is then killed).
int WaitCli(BackgroundCli& run, double seconds = 60);

// True once `condition` holds, checked every few milliseconds for up to `seconds`.
bool WaitFor(const std::function<bool()>& condition, double seconds = 30);

// Makes the test a subreaper, so that workers of a killed brisktune-cli become its
// children and can be waited for (and no zombie keeps their id alive).
void BecomeSubreaper();

// Waits up to `seconds` for the child `pid` (one of ours, or an orphan reparented to
// us) to end and reaps it. False when it is still running.
bool WaitGone(pid_t pid, double seconds = 30);

// Names in `folder` of part files (".<name>.<pid>.<n>.part").
std::vector<std::string> PartFilesIn(const std::string& folder);

// The writing process of the first MP3 part file in `folder`, once there is one (0 when
// none appears within 30 seconds).
pid_t WriterOfPartFile(const std::string& folder);

// Names in `folder` that start with "brisktune-" (private temporary folders).
std::vector<std::string> TempFoldersIn(const std::string& folder);

// An id that no process has: a child that has ended and been reaped.
pid_t EndedProcessId();

// The older MP3 a user had at an output path: bytes no encoder would write.
std::vector<uint8_t> OlderMp3();

// Copies the long sample (samples/sample.m4a, long enough to be caught mid-way) to
// `path`, its folders made; returns `path`.
std::string PlaceLongSource(const std::string& path);
