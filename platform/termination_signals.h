// Closing a GUI program in order when it is asked to end by a signal.
//
// The stop signals of platform/stop_signals.h (SIGTERM, SIGINT, and SIGHUP unless it
// was ignored at start, as under nohup) are blocked for the process and read from a
// descriptor that the GUI's event loop watches, so the handler runs on the GUI thread
// between events (never inside a signal handler) and may use the whole window layer.
// Child processes started through platform/process.h get an empty signal mask back.
#pragma once

namespace platform {

// Called on the GUI thread once per received signal (SIGTERM, SIGINT or SIGHUP).
typedef void (*TerminationHandler)(int signalNumber, void* context);

// Blocks the stop signals in the calling thread; they wait, undelivered, until the
// watch below takes them. Call it first in main, before startGui: a thread takes its
// signal mask from the thread that starts it, and Qt starts some (the X11 event
// reader) while the QApplication is made. A signal reaching a thread that does not
// block it would end the program on the spot, with nothing saved. False when the mask
// cannot be changed.
bool holdTerminationSignals();

// Starts watching; the watch lives as long as the QApplication (it is owned by it).
// Returns false (and changes nothing) when no QApplication exists or the signals
// cannot be redirected.
bool watchTerminationSignals(TerminationHandler handler, void* context);

}  // namespace platform
