// What a freshly forked child does before it executes a program, shared by the
// piped runner (process.cpp) and the detached start (detached_process.cpp).
//
// Everything here except highestDescriptor() is async-signal-safe, so it may run
// between fork and exec in a process whose parent has other threads. Internal to the
// platform layer.
#pragma once

#include <initializer_list>

namespace platform::child {

// The highest descriptor number the process may hold (its RLIMIT_NOFILE less one,
// capped at 1,048,575). Call it before the fork: getrlimit is not async-signal-safe
// by the letter of POSIX.
int highestDescriptor();

// dup2(fd, target), retried on EINTR. The copy is left without close-on-exec, so it
// survives the exec. False with errno set on failure.
bool placeAt(int fd, int target);

// Marks every descriptor above 2 close-on-exec (close_range where the kernel has it,
// else one by one up to `highestFd`), so the program starts with 0, 1 and 2 only.
// Descriptors that are close-on-exec already (a status pipe) stay open until the
// exec itself. False with errno set on failure.
bool closeOthersOnExec(int highestFd);

// Gives each of `signals` its default action and unblocks every signal: a starter
// that ignores SIGPIPE or blocks termination signals must not pass that on. False
// with errno set on failure.
bool restoreSignals(std::initializer_list<int> signals);

}  // namespace platform::child
