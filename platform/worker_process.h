// Worker processes: forked copies of the calling program that each run one function
// and talk to the parent in lines of text over a pair of pipes, watched beside the
// stop signals of platform/stop_signals.h.
//
// A worker is forked without exec (platform/child_process.h's forkCopy): it goes on
// with the parent's memory, so it needs no command line of its own to learn its work.
// That is safe only because the parent has one thread when it forks: a copy keeps
// just the forking thread, and a lock another thread held (in malloc, in stdio) would
// stay locked in it for ever. brisktune-cli, the one user, starts neither Qt nor any
// thread; startWorker checks the count (/proc/self/status) before each fork and
// refuses to fork a process with more than one thread.
//
// A worker is its own process group, so a Ctrl-C on the terminal reaches only the
// parent, which decides what to stop; stopping a worker ends its whole group (the
// worker and any program it is running). Nothing here keeps static state: every
// worker lives in the Worker record that startWorker returns.
#pragma once

#include <string>
#include <vector>

#include "platform/stop_signals.h"

namespace platform {

struct Worker;         // parent side: the child, its pipes and its unread output
struct WorkerChannel;  // child side: the two pipe ends to the parent

// The worker's function: runs in the child with the caller's `context` (the child's
// copy of it) and the channel to the parent. Its result becomes the child's exit code.
using WorkerBody = int (*)(void* context, WorkerChannel* channel);

// Starts a worker running body(context, channel) in a forked child. Standard output
// and error are flushed first so the child does not repeat buffered text. In the
// child: a new process group, default signal handling (nothing blocked; SIGINT,
// SIGTERM, SIGPIPE and SIGCHLD default, SIGHUP as the caller had it), every
// descriptor but 0, 1, 2 and the channel closed (one by one up to the open-file limit
// where close_range fails). Returns null with the reason in *error when the pipes or
// the fork fail, or when the calling process has more than one thread. The Worker
// belongs to the caller until finishWorker or stopWorker. Call catchStopSignals
// (BrokenPipes::Ignore: a worker that died must not end the parent) before the first.
Worker* startWorker(WorkerBody body, void* context, std::string* error = nullptr);

// Parent: sends `line` (a '\n' is added; the line must hold none) to the worker.
// False when the worker cannot be reached any more.
bool sendToWorker(Worker* worker, const std::string& line);

// Parent: waits up to timeoutMs (-1: no limit) until a worker has written something
// or ended, or a stop signal arrives (`signals` may be null: none watched). Returns the stop signal's number (SIGINT,
// SIGTERM or SIGHUP), or 0. Either way takeWorkerLines then reads what each worker
// sent, which may include lines sent before the signal.
int waitForWorkers(const std::vector<Worker*>& workers, StopSignals* signals, int timeoutMs);

// Parent: appends the complete lines that the worker has sent so far (without their
// '\n') to `lines`, reading only what is waiting. Returns false once the worker's
// pipe is closed (it has ended) and everything it sent has been taken.
bool takeWorkerLines(Worker* worker, std::vector<std::string>& lines);

// Parent: closes the pipe to the worker (which reads that as "no more work"), waits
// for it to end and releases the record. Returns its exit code, or 128 + the signal
// that ended it.
int finishWorker(Worker* worker);

// Parent: ends the worker's whole process group (SIGTERM, then SIGKILL if it is
// still there after a second), reaps it and releases the record.
void stopWorker(Worker* worker);

// Parent: for a worker whose pipe has closed on its own (it died): ends what is left
// of its process group (the decoder it was running), reaps it and releases the record.
// Returns its exit code, or 128 + the signal that ended it.
int reapEndedWorker(Worker* worker);

// Child: reads the next line from the parent into `line`. False at end of input
// (the parent closed the pipe or died).
bool readFromParent(WorkerChannel* channel, std::string& line);

// Child: sends `line` (a '\n' is added) to the parent. False when the parent is gone.
bool writeToParent(WorkerChannel* channel, const std::string& line);

// Whether descriptor 0, 1 or 2 is a terminal.
bool isTerminal(int descriptor);

// Number of processors available to this process (at least 1).
int processorCount();

}  // namespace platform
