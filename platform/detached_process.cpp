#include "platform/detached_process.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/child_process.h"

namespace platform {

DetachedStart startDetached(const std::vector<std::string>& arguments, const char* workingFolder)
{
    DetachedStart result;
    if (arguments.empty()) {
        result.error = EINVAL;
        return result;
    }
    int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0 || !child::raiseAboveStandard(devNull)) {
        result.error = errno;
        if (devNull >= 0)
            ::close(devNull);
        return result;
    }
    child::Setup setup;
    setup.input = devNull;
    setup.workingFolder = workingFolder;
    setup.grouping = child::Grouping::OwnSession;
    // A GUI starter blocks the termination signals and may ignore SIGPIPE or SIGHUP;
    // a program that outlives it starts with the defaults.
    setup.defaultHangup = true;
    const child::Start start = child::startOrphan(arguments, setup);
    ::close(devNull);
    if (start.pid < 0) {
        result.error = start.error;
        return result;
    }
    result.started = true;
    result.pid = start.pid;
    return result;
}

}  // namespace platform
