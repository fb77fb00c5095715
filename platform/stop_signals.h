// The stop signals, SIGINT, SIGTERM and SIGHUP (the terminal closed), taken as events
// from a descriptor instead of through a handler: the one watcher under both the
// window (platform/termination_signals.h watches the descriptor from Qt's event loop)
// and the command line (platform/worker_process.h polls it beside its workers).
//
// The three are handled alike everywhere, with one exception kept on purpose: SIGHUP
// is left alone when it is ignored at the call, so that a run under nohup outlives
// its terminal (a blocked signal is queued even when it is ignored, so it must not be
// blocked then). Nothing here keeps static state: the watch lives in the StopSignals
// record.
#pragma once

namespace platform {

struct StopSignals;  // the signalfd and the mask and SIGPIPE action to restore

// What the process does with SIGPIPE while the watch lives.
enum class BrokenPipes {
    Default,  // left as it is
    Ignore,   // ignored: a write to a pipe whose reader has gone fails with EPIPE
              // instead of ending the process (a parent of workers that may die)
};

// Blocks the stop signals in the calling thread, so that they wait, undelivered,
// until a watch takes them. A thread takes its mask from the thread that starts it:
// call it in main before any thread exists (Qt starts some while its application
// object is made), or a signal may reach a thread that does not block it and end the
// program on the spot. False with errno set when the mask cannot be changed.
bool holdStopSignals();

// Blocks the stop signals for the calling thread and opens a non-blocking,
// close-on-exec descriptor that reports them. Returns null with errno set when it
// cannot be set up (nothing is changed then). The record belongs to the caller until
// releaseStopSignals, which restores the signal mask and SIGPIPE's action as they
// were at the call. Children started through platform/ get an empty mask back.
StopSignals* catchStopSignals(BrokenPipes pipes);
void releaseStopSignals(StopSignals* watch);

// The descriptor to watch for readability (poll, QSocketNotifier); -1 for null.
int stopSignalDescriptor(const StopSignals* watch);

// Takes one waiting stop signal: its number (SIGINT, SIGTERM or SIGHUP), or 0 when
// none is waiting. Never blocks.
int takeStopSignal(StopSignals* watch);

}  // namespace platform
