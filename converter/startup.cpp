#include "converter/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "converter/app_state.h"
#include "converter/control_ids.h"
#include "converter/file_list.h"
#include "converter/main_menu.h"
#include "converter/main_window.h"
#include "converter/program_folder.h"
#include "converter/status_pump.h"
#include "converter/window_options.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event_pump.h"
#include "platform/fonts.h"
#include "platform/message_box.h"
#include "platform/program_path.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"

namespace brisktune {

namespace {

constexpr int kBackgroundPicture = 6000;

// The socket of the running window: <runtime folder>/brisktune/window.
constexpr const char* kSocketName = "window";
// How long a later start keeps trying to hand its paths over (the window may be
// starting, or finishing a close), and how long the window waits for one message.
constexpr int kHandOverDeadlineMs = 10000;
constexpr int kMessageDeadlineMs = 2000;

// Paths a later start handed over: kept until no command runs, and the window comes
// to the front at once. Refused while there is no window yet, or it is closing: the
// later start tries again, and opens its own window once this one has gone.
bool takeHandedOverPaths(const char* const* paths, size_t count, void* /*context*/)
{
    AppState& st = app();
    if (!st.mainWindow || st.closePending)
        return false;
    for (size_t i = 0; i < count; ++i)
        st.handedOverPaths.emplace_back(paths[i]);
    platform::bringToFront(st.mainWindow);
    return true;
}

// Lists the handed-over paths as start paths are listed. The main loop calls it between
// events, where no command is under way (a batch walking the rows, a folder walk, a
// dialog of the list's), never from a pump inside one. Paths handed over while these
// are listed (the adding pumps) are listed after them.
void addHandedOverPaths()
{
    AppState& st = app();
    while (!st.handedOverPaths.empty() && st.mainWindow && !st.closePending && st.busyDepth == 0 && !st.jobRunning) {
        std::vector<std::string> paths;
        paths.swap(st.handedOverPaths);
        std::vector<const char*> pointers;
        pointers.reserve(paths.size());
        for (const std::string& path : paths)
            pointers.push_back(path.c_str());
        AddStartPaths(pointers.data(), pointers.size());
    }
}

// SIGTERM, SIGINT and SIGHUP close the window as its close box does.
void onTerminationSignal(int /*signalNumber*/, void* /*context*/)
{
    if (app().mainWindow)
        CloseMainWindow();
    else
        platform::postQuit(0);
}

bool bindTonekit()
{
    AppState& st = app();
    std::string error;
    if (BindLibrary(st.binding, &error) && BindingComplete(st.binding))
        return true;
    if (!st.binding.library)
        std::fprintf(stderr, "brisktune: cannot load %s: %s\n", kTonekitLibraryName, error.c_str());
    else
        std::fprintf(stderr, "brisktune: %s lacks %s\n", kTonekitLibraryName,
                     st.binding.firstMissing ? st.binding.firstMissing : "a bound name");
    // Without a window system (offscreen) nobody could answer the box and the program
    // would never end: the message then goes to standard error alone.
    if (platform::displayAvailable())
        platform::messageBox(nullptr, "tonekit.so Missing or Corrupted", "ERROR", platform::MessageIcon::Error,
                             platform::MessageButtons::Ok);
    else
        std::fprintf(stderr, "ERROR: tonekit.so Missing or Corrupted\n");
    ReleaseLibrary(st.binding);
    return false;
}

}  // namespace

CommandLineRequest ReadCommandLine(int argc, char** argv)
{
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        help = help || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0;
        version = version || std::strcmp(argv[i], "--version") == 0;
    }
    return help ? CommandLineRequest::Help : version ? CommandLineRequest::Version : CommandLineRequest::Window;
}

const char* UsageText()
{
    return "Usage: brisktune [FILE|FOLDER]...\n"
           "Opens the Brisktune window, which converts AAC, MP4-family and audiobook files\n"
           "(.aac, .m4a, .m4b, .m4r, .mp4, .3gp, .3g2) to MP3.\n"
           "  FILE    an AAC, MP4-family or audiobook file to put in the list\n"
           "  FOLDER  a folder whose files of those kinds are put in the list, with those\n"
           "          of its subfolders\n"
           "When a Brisktune window of yours is open already, the files go into its list\n"
           "instead, that window comes to the front, and this command ends at once.\n"
           "  -h, --help  show this help\n"
           "  --version   show the version\n"
           "Exit status: 0 when the window was closed or the open window took the files, 1\n"
           "when no window could be shown, tonekit.so could not be used, or the open window\n"
           "did not take the files.\n";
}

const char* VersionText()
{
    return "brisktune " BRISKTUNE_VERSION "\n";
}

std::vector<const char*> StartPaths(int argc, char** argv)
{
    std::vector<const char*> paths;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        if (!optionsEnded && std::strcmp(argv[i], "--") == 0) {
            optionsEnded = true;
            continue;
        }
        paths.push_back(argv[i]);
    }
    return paths;
}

bool HandOverToRunningWindow(const char* const* paths, size_t count, int& status)
{
    // Absolute, since the window's current folder is its own. A path that cannot be
    // made absolute is left out of the message; the window of this process, if it is
    // the one, names it itself.
    std::vector<std::string> absolute;
    std::vector<std::string> unresolved;
    for (size_t i = 0; i < count; ++i) {
        if (!paths[i] || !*paths[i])
            continue;
        std::error_code code;
        const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(paths[i]), code);
        if (code)
            unresolved.push_back(std::string(paths[i]) + ": " + code.message());
        else
            absolute.push_back(full.string());
    }
    std::vector<const char*> pointers;
    for (const std::string& path : absolute)
        pointers.push_back(path.c_str());

    std::string problem;
    platform::InstanceSettings settings;
    settings.folder = platform::userRuntimeFolder("brisktune", std::getenv("XDG_RUNTIME_DIR"), "/tmp", &problem);
    if (settings.folder.empty()) {
        std::fprintf(stderr, "brisktune: %s; later starts will open windows of their own.\n", problem.c_str());
        return false;
    }
    settings.socketName = kSocketName;
    settings.handOverDeadlineMs = kHandOverDeadlineMs;
    settings.readDeadlineMs = kMessageDeadlineMs;
    settings.receiver = takeHandedOverPaths;
    const platform::InstanceClaim claim = platform::handOverOrListen(settings, pointers.data(), pointers.size());
    switch (claim.role) {
    case platform::InstanceRole::HandedOver:
        for (const std::string& line : unresolved)
            std::fprintf(stderr, "brisktune: %s; it is not added to the list.\n", line.c_str());
        status = 0;
        return true;
    case platform::InstanceRole::Listening:
        app().instanceChannel = claim.channel;
        return false;
    case platform::InstanceRole::Unavailable:
        std::fprintf(stderr, "brisktune: %s; later starts will open windows of their own.\n", claim.problem.c_str());
        return false;
    case platform::InstanceRole::Unanswered:
        break;
    }
    std::fprintf(stderr,
                 "brisktune: a Brisktune window is open but did not %s (%s); try again once it answers, "
                 "or close it.\n",
                 count ? "take the files" : "answer", claim.problem.c_str());
    status = 1;
    return true;
}

bool StartUp(ModuleHandle module)
{
    AppState& st = app();
    st.instance = module;
    if (!bindTonekit())
        return false;
    // The taskbar matches the window to the menu entry the package installs.
    platform::setDesktopEntry(BRISKTUNE_DESKTOP_ENTRY);

    FindProgramFolder();
    std::string tempError;
    if (!CreatePrivateTemp(st.temp, &tempError))
        std::fprintf(stderr, "brisktune: %s; conversions will fail until it can be made.\n", tempError.c_str());

    st.backgroundBitmap = tk().LoadResourceJpeg(module, nullptr, kBackgroundPicture);
    if (st.backgroundBitmap)
        st.backgroundBrush = platform::createPatternBrush(st.backgroundBitmap);
    platform::FontSpec font;
    font.height = 15;
    font.width = 5;
    font.weight = 100;
    font.face = "ms sans serif";
    st.buttonFont = platform::createFont(font);

    LoadSettings();
    LoadWindowOptions();

    WindowHandle window = platform::createDialog(mainDialogTemplate(), MainDialogProc, nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "brisktune: the main window could not be made\n");
        return false;
    }
    // The window works without its menu (every command has a button too).
    if (!attachMainMenu(window))
        std::fprintf(stderr, "brisktune: the menu could not be made\n");
    ApplySettings();
    platform::showWindow(window);

    // A package puts the program in the desktop's menu; the shortcut is for a program
    // that lives in a folder of its own.
    if (st.firstRun && !ProgramHasMenuEntry(BRISKTUNE_DESKTOP_ENTRY)) {
        const std::string target = platform::executablePath();
        int32_t made = tk().CreateDesktopShortcut(window, "BRISKTUNE", kRightsLine, target.c_str());
        if (made < 0)
            std::fprintf(stderr, "brisktune: the desktop entry BRISKTUNE could not be written\n");
    }
    return true;
}

void WatchTerminationSignals()
{
    platform::watchTerminationSignals(onTerminationSignal, nullptr);
}

int RunMainLoop()
{
    addHandedOverPaths();
    while (!platform::quitRequested()) {
        platform::waitForEvents();
        addHandedOverPaths();
    }
    return platform::quitExitCode();
}

void ShutDown()
{
    AppState& st = app();
    // Later starts find no window from now on and open their own.
    platform::closeInstanceChannel(st.instanceChannel);
    st.instanceChannel = nullptr;
    if (st.mainWindow) {
        platform::destroyDialog(st.mainWindow);
        st.mainWindow = nullptr;
    }
    // Deferred deletions of the window go before the brush and font it paints with.
    platform::processPendingEvents();
    if (st.backgroundBrush)
        platform::destroyBrush(st.backgroundBrush);
    if (st.backgroundBitmap)
        platform::destroyBitmap(st.backgroundBitmap);
    if (st.buttonFont)
        platform::destroyFont(st.buttonFont);
    st.backgroundBrush = nullptr;
    st.backgroundBitmap = nullptr;
    st.buttonFont = nullptr;
    RemovePrivateTemp(st.temp);
    ReleaseLibrary(st.binding);
    // Back to the state of a process that has not started, so that a later StartUp in
    // the same process begins afresh.
    st = AppState{};
}

}  // namespace brisktune
