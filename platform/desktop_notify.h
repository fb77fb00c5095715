// The desktop around a program's window: whether the user works in the window, a
// notification in the desktop's notification area (org.freedesktop.Notifications), and
// a task's progress on the program's taskbar or dock entry (the launcher entry's Update
// signal, com.canonical.Unity.LauncherEntry, which KDE Plasma's task manager and the
// docks of GNOME show).
//
// Both messages go over the session's D-Bus and the program never waits for an answer:
// without a session bus, or with no desktop listening, nothing happens and nothing is
// reported. The bus is the one DBUS_SESSION_BUS_ADDRESS names, else the user's bus
// socket $XDG_RUNTIME_DIR/bus; no bus is ever started for the program. The first
// message a process sends connects to that bus (one short exchange with it); Qt keeps
// the connection for the rest of the process.
#pragma once

#include "tonekit/records.h"

namespace platform {

// True while `window` (a top-level window) is the desktop's active window: the one the
// user works in. False for a null handle, a minimised window or another window in front.
bool isActiveWindow(WindowHandle window);

// The desktop's notification, from the program called `applicationName` (UTF-8), with
// the icon named `iconName` (of the icon theme) and `text` as its summary. The program's
// desktop entry `desktopFileId` ("org.example.Program.desktop") lets the desktop group
// the notification with the program and show the program's settings for it.
void notifyDesktop(const char* applicationName, const char* iconName, const char* desktopFileId, const char* text);

// The progress of the program's task on its taskbar entry, `fraction` of it done (0 to
// 1), for the program whose desktop entry is `desktopFileId`.
void showLauncherProgress(const char* desktopFileId, double fraction);

// Takes the progress off the program's taskbar entry.
void hideLauncherProgress(const char* desktopFileId);

}  // namespace platform
