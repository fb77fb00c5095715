// The event pump primitives and the quit request (a property of the QApplication).
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include "platform/event_pump.h"
#include "platform/window_internal.h"

namespace platform {

namespace {

// The quit state lives as dynamic properties on the application object, so it is shared by all
// callers in the process and disappears with the application.
constexpr const char* kQuitProperty = "brisktune.quitRequested";
constexpr const char* kExitCodeProperty = "brisktune.exitCode";

}  // namespace

void processPendingEvents()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // deleteDialogsMarked runs after the pass, once events that may mark dialogs have been
    // delivered.
    deleteDialogsMarked(kDeletableProperty);
}

void waitForEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    // With a quit pending, waiting returns at once instead of blocking for another event.
    if (!app || quitRequested())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    deleteDialogsMarked(kDeletableProperty);
}

void postQuit(int exitCode)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    app->setProperty(kQuitProperty, true);
    app->setProperty(kExitCodeProperty, exitCode);
    // wakeUp interrupts a processEvents that is blocked in WaitForMoreEvents, so the waiting loop
    // returns and can see the request.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

bool quitRequested()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && app->property(kQuitProperty).toBool();
}

int quitExitCode()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(kExitCodeProperty).toInt() : 0;
}

// The exit code goes back to 0, the same value quitExitCode reports when there is no application.
void clearQuitRequest()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->setProperty(kQuitProperty, false);
        app->setProperty(kExitCodeProperty, 0);
    }
}

}  // namespace platform
