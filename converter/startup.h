// Start-up and shutdown of brisktune: binding tonekit.so, the resources the main
// window paints with, the settings, the main window with its menu, the desktop entry
// on a first start; and their release at the end.
#pragma once

#include <stddef.h>

#include <vector>

#include "tonekit/records.h"

namespace brisktune {

// What the command line asks for: the window (with the paths it names), or only the
// help or the version, which need no window system. Options are read up to "--";
// everything else is a path.
enum class CommandLineRequest { Window, Help, Version };
CommandLineRequest ReadCommandLine(int argc, char** argv);

// The texts of --help and --version, for standard output.
const char* UsageText();
const char* VersionText();

// The paths of the command line once Qt has taken its own options: every argument
// after the program's name but the first "--".
std::vector<const char*> StartPaths(int argc, char** argv);

// Before StartUp, with the GUI running: when a Brisktune window of this user runs
// already, hands it `paths` (relative ones taken from the current folder; the window
// lists them as it lists start paths, and comes to the front) and returns true with
// `status` 0; when that window does not take them in time, says so on standard error
// and returns true with `status` 1. Returns false when this process is to open the
// window: it then listens for the paths of later starts itself, until ShutDown.
bool HandOverToRunningWindow(const char* const* paths, size_t count, int& status);

// Everything before the main loop, in order. `module` holds the program's embedded
// resources. Needs the GUI (platform::startGui) to be running. Returns false when
// the program cannot run: tonekit.so is missing or lacks one of its bound names (the
// user has then been told "tonekit.so Missing or Corrupted", in a message box when a
// window system is there, on standard error alone when the GUI runs offscreen), or the
// window could not be made.
bool StartUp(ModuleHandle module);

// From now on SIGTERM, SIGINT and SIGHUP (unless it was ignored at start, as under
// nohup) close the main window as its close box does (the settings are saved and the
// program ends with status 0). Once per process.
void WatchTerminationSignals();

// The main loop: waits for events (costing nothing while idle) until the program is
// asked to quit, and lists the paths later starts handed over whenever no command is
// running (a batch, a folder being added, a dialog of the list's own). Returns the
// exit status.
int RunMainLoop();

// Everything after the main loop: the socket later starts hand their paths to is
// closed first; then the window (if it still exists), the brush, the bitmap, the font,
// the temporary folder and the library are released. Safe after a failed StartUp.
void ShutDown();

}  // namespace brisktune
