#include "converter/batch_report.h"

#include <algorithm>
#include <cstring>

#include "converter/app_state.h"
#include "converter/control_ids.h"
#include "platform/desktop_notify.h"

namespace brisktune {

namespace {

constexpr const char* kApplicationName = "Brisktune";
constexpr const char* kIconName = "brisktune";  // the icon the package installs
// The menu entry the package installs: the desktop finds the taskbar entry by it.
constexpr const char* kDesktopFileId = BRISKTUNE_DESKTOP_ENTRY;

BatchRecord& batch()
{
    return app().batch;
}

// The taskbar entry follows the batch's whole percentage, only when it moves up: the
// encoder reports a row's percentage many times, and a row's closing report of 0
// must not pull the bar back.
void showWhenMoved(BatchRecord& b)
{
    if (b.ticked <= 0)
        return;
    const int64_t rowShares = static_cast<int64_t>(b.done) * 100 + b.rowPercent;
    const int percent = static_cast<int>(std::min<int64_t>(100, rowShares / b.ticked));
    if (percent <= b.shownPercent)
        return;
    b.shownPercent = percent;
    platform::showLauncherProgress(kDesktopFileId, percent / 100.0);
}

}  // namespace

std::string BatchSummary(int converted, int failed, int stopped)
{
    std::string text = std::string(kApplicationName) + ": " + std::to_string(converted) + " converted, " +
                       std::to_string(failed) + " failed";
    if (stopped > 0)
        text += ", " + std::to_string(stopped) + " stopped";
    return text;
}

void BatchReportBegin()
{
    BatchRecord& b = batch();
    b = BatchRecord{};
    const int rows = tk().LVGetItemCount(app().mainWindow, kIdFileList);
    for (int row = 0; row < rows; ++row)
        if (tk().LVGetCheck(app().mainWindow, kIdFileList, row))
            ++b.ticked;
    showWhenMoved(b);
}

void BatchReportProgress(int32_t percent)
{
    BatchRecord& b = batch();
    b.rowPercent = std::max(b.rowPercent, std::clamp(static_cast<int>(percent), 0, 100));
    showWhenMoved(b);
}

void BatchReportRowDone(const char* outcome)
{
    BatchRecord& b = batch();
    b.rowPercent = 0;
    if (outcome && std::strcmp(outcome, "Complete") == 0)
        ++b.converted;
    else if (outcome && std::strcmp(outcome, "Failed") == 0)
        ++b.failed;
    else
        return;  // stopped: the batch gets no further
    ++b.done;
    showWhenMoved(b);
}

void BatchReportEnd()
{
    BatchRecord& b = batch();
    // A user who watches the window has seen the batch end; one who went elsewhere
    // while several files converted learns of it here.
    WindowHandle window = app().mainWindow;
    if (b.ticked > 1 && window && !platform::isActiveWindow(window)) {
        const int stopped = b.ticked - b.converted - b.failed;
        platform::notifyDesktop(kApplicationName, kIconName, kDesktopFileId,
                                BatchSummary(b.converted, b.failed, stopped).c_str());
    }
    if (b.shownPercent >= 0)
        platform::hideLauncherProgress(kDesktopFileId);
    b = BatchRecord{};
}

}  // namespace brisktune
