// The one place where the platform layer makes child processes: the fork, the
// child's set-up (signals, process group or session, working folder, standard
// descriptors, every other descriptor closed, niceness) and the report of an exec
// that failed. Under the piped runner (process.cpp), the detached start
// (detached_process.cpp) and the command line's workers (worker_process.cpp).
//
// Everything between a fork and the exec (or the caller's body, for a fork without
// exec) is async-signal-safe, so a program may be started from a process with other
// threads. A fork without exec is a different matter (see forkCopy). Internal to the
// platform layer; keeps no state of its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::child {

enum class Grouping {
    Inherit,     // the starter's process group and session
    OwnGroup,    // a process group of its own (a terminal's Ctrl-C reaches only the starter)
    OwnSession,  // a session of its own, without a controlling terminal
};

// What the child is given. Descriptors are the starter's; each one placed at 0, 1 or
// 2 must be 3 or above (see raiseAboveStandard), so that placing one cannot
// overwrite another.
struct Setup {
    int input = -1;                       // placed at 0 when >= 0; else 0 stays the starter's
    int output = -1;                      // placed at 1 when >= 0
    int errorOutput = -1;                 // placed at 2 when >= 0
    int keep[2] = {-1, -1};               // descriptors above 2 that stay open in a fork without exec
    const char* workingFolder = nullptr;  // null or "": the starter's
    int niceIncrement = 0;                // added to the child's niceness
    Grouping grouping = Grouping::Inherit;
    // SIGPIPE, SIGINT, SIGTERM and SIGCHLD always get their default action and the
    // signal mask is emptied: a starter that blocks or ignores them must not pass that
    // on. SIGHUP too when this is set; otherwise it stays as the starter had it, so
    // that a run under nohup keeps ignoring it.
    bool defaultHangup = false;
};

// The outcome of starting a program.
struct Start {
    pid_t pid = -1;  // the program's process id once it executes, else -1
    int error = 0;   // errno of the step that failed when it did not execute
};

// Executes arguments[0] (a path; never looked up in PATH) with `arguments` as its
// argument vector and the starter's environment, after applying `setup`. Returns once
// the exec has happened or failed. A child of the caller, which must reap it when it
// executed (a child whose exec failed is reaped here). An empty vector or an empty
// path starts nothing (error EINVAL).
Start startProgram(const std::vector<std::string>& arguments, const Setup& setup);

// As startProgram, but the program is handed to the system's init process at once
// (it runs as the child of a short-lived intermediate process, reaped here), so it
// outlives the caller and nobody has to reap it. Use with Grouping::OwnSession.
Start startOrphan(const std::vector<std::string>& arguments, const Setup& setup);

// Forks a copy of the calling process that applies `setup` (descriptors above 2 other
// than setup.keep are closed, not merely marked) and then returns 0 in the copy; the
// caller runs its body there and ends it with _exit. Returns the copy's id in the
// caller, or -1 with errno set.
//
// Safe only in a process with one thread: the copy has just the forking thread, and
// a lock another thread held at the fork (inside malloc, stdio, a logger) stays
// locked in it for ever. So it refuses (-1, errno EDEADLK) when /proc/self/status
// counts more than one thread. Where that file cannot be read (no /proc mounted) it
// forks: the caller's own design is then the only guard.
pid_t forkCopy(const Setup& setup);

// The number of threads of the calling process from /proc/self/status, or 0 when it
// cannot be read.
int threadCount();

// Moves a descriptor to 3 or above (close-on-exec), closing the old number. False
// with errno set on failure.
bool raiseAboveStandard(int& fd);

// Closes `fd` when it is open (>= 0) and sets it to -1. Never retried: Linux releases
// the descriptor even when close reports EINTR.
void closeIfOpen(int& fd);

// waitpid, again after an interruption by a signal (EINTR).
pid_t waitFor(pid_t pid, int& status, int flags = 0);

}  // namespace platform::child
