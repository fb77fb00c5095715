// One window per user: a later start of the program hands its paths to the window
// that already runs instead of opening a second one.
//
// The window listens on a local socket in a private folder of the user's
// (userRuntimeFolder). A later start connects, sends its paths in one message, waits
// for the one-byte answer and ends; when nothing listens there (no socket, or the
// socket of a process that died without removing it) it takes the socket over and
// listens itself. Connecting and taking over happen under a lock file beside the
// socket, so two starts at the same moment make one window, not two.
//
// The message, in bytes:
//   "BTHO"                 4 bytes, what the message is
//   payload size           4 bytes, unsigned, little-endian; at most kHandOverLimit
//   payload                the paths, each an absolute path followed by one NUL byte
//                          (a file name may hold any byte but NUL and '/', newlines
//                          included); empty when the start named no paths
// The answer: 'Y' when the window took the paths, 'N' when it cannot take them now
// (it is still starting or already closing); the later start then tries again until
// its deadline. A message that breaks these rules, is larger than the limit or does
// not arrive whole within the listener's read deadline is dropped and its
// connection closed; the listener never waits for a client.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tonekit/records.h"

namespace platform {

// The listening side; made by handOverOrListen, ended by closeInstanceChannel.
struct InstanceChannel;

// The most payload bytes one message may carry.
inline constexpr uint32_t kHandOverLimit = 16u << 20;

// The longest socket name userRuntimeFolder keeps room for.
inline constexpr size_t kSocketNameRoom = 32;

// Called on the GUI thread for every whole message, with its paths (none when the
// later start named none). Returns true when they are taken, false when they cannot
// be taken now. It must not pump events: the connection waits for its answer.
typedef bool (*HandOverReceiver)(const char* const* paths, size_t count, void* context);

// The private folder for `appName`'s sockets, ending in '/': "<runtimeDir>/<appName>/"
// when `runtimeDir` (the caller passes $XDG_RUNTIME_DIR) names an absolute folder and
// a socket name of kSocketNameRoom bytes in it still fits a socket address; else
// "<fallbackRoot>/<appName>-<uid>/" (the caller passes "/tmp"). A missing folder is made with mode 0700; an existing
// one must be a folder, not a link, owned by the user, and gets mode 0700. "" with `problem` set when neither can be
// had.
std::string userRuntimeFolder(const char* appName, const char* runtimeDir, const char* fallbackRoot,
                              std::string* problem);

struct InstanceSettings {
    std::string folder;              // userRuntimeFolder's answer
    std::string socketName;          // the socket's file name in it; the lock is <name>.lock
    int handOverDeadlineMs = 10000;  // how long a later start keeps trying
    int readDeadlineMs = 2000;       // how long the listener waits for a whole message
    HandOverReceiver receiver = nullptr;
    void* context = nullptr;
};

enum class InstanceRole {
    HandedOver,   // a running program took the paths: this start may end
    Listening,    // none ran: this process listens now (`channel`)
    Unavailable,  // no socket could be had (`problem`): the process runs on its own
    Unanswered,   // one runs but did not take the paths before the deadline (`problem`)
};

struct InstanceClaim {
    InstanceRole role = InstanceRole::Unavailable;
    InstanceChannel* channel = nullptr;
    std::string problem;
};

// Hands `paths` (absolute; a relative or empty one is refused as Unanswered before
// anything is sent) to the program listening in `settings.folder`, or listens there
// when none does, taking over a socket that nobody serves. Blocks for at most
// `settings.handOverDeadlineMs` (plus a moment per step). Needs a QCoreApplication.
InstanceClaim handOverOrListen(const InstanceSettings& settings, const char* const* paths, size_t count);

// Stops listening and removes the socket (under the lock, so that a start taking
// it over at that moment is not undone), drops the connections under way and frees
// the channel. Nothing for null.
void closeInstanceChannel(InstanceChannel* channel);

// Brings a window back from the task bar and in front of the others, and gives it the
// keyboard (as far as the window manager lets a program activate itself).
void bringToFront(WindowHandle window);

}  // namespace platform
