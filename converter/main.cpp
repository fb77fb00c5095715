// brisktune: the converter's window program.
#include <cstdio>
#include <vector>

#include "brisktune_resources_resources.h"
#include "converter/file_list.h"
#include "converter/startup.h"
#include "platform/application.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv)
{
    // The help and the version need no window system.
    switch (brisktune::ReadCommandLine(argc, argv)) {
    case brisktune::CommandLineRequest::Help:
        std::fputs(brisktune::UsageText(), stdout);
        return 0;
    case brisktune::CommandLineRequest::Version:
        std::fputs(brisktune::VersionText(), stdout);
        return 0;
    case brisktune::CommandLineRequest::Window:
        break;
    }
    // Before any thread exists, so that every thread Qt starts blocks them too.
    platform::holdTerminationSignals();
    // Offscreen only when asked for: a window nobody can see would never end.
    const bool offscreen = platform::offscreenRequested();
    if (!offscreen && !platform::displayAvailable()) {
        std::fprintf(stderr, "brisktune: no window system to show the window on (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set); start it from a desktop session, or convert "
                             "from a terminal with brisktune-cli.\n");
        return 1;
    }
    platform::GuiOptions options{"Brisktune", offscreen};
    if (!platform::startGui(argc, argv, options))
        return 1;
    // What Qt left of the command line (it takes its own options) are paths to list:
    // by the window of this user that runs already, else by this one.
    const std::vector<const char*> paths = brisktune::StartPaths(argc, argv);
    int status = 1;
    if (brisktune::HandOverToRunningWindow(paths.data(), paths.size(), status)) {
        platform::stopGui();
        return status;
    }
    status = 1;
    if (brisktune::StartUp(brisktune_resources_module())) {
        brisktune::WatchTerminationSignals();
        brisktune::AddStartPaths(paths.data(), paths.size());
        status = brisktune::RunMainLoop();
    }
    brisktune::ShutDown();
    platform::stopGui();
    return status;
}
