// brisktune: the converter's window program.
#include <cstdio>

#include "brisktune_resources_resources.h"
#include "converter/file_list.h"
#include "converter/startup.h"
#include "platform/application.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv)
{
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
    int status = 1;
    if (brisktune::StartUp(brisktune_resources_module())) {
        brisktune::WatchTerminationSignals();
        // What Qt left of the command line (it takes its own options) are paths to list.
        brisktune::AddStartPaths(argv + 1, argc > 1 ? static_cast<size_t>(argc - 1) : 0);
        status = brisktune::RunMainLoop();
    }
    brisktune::ShutDown();
    platform::stopGui();
    return status;
}
