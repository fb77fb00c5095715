/*
 * Connects the stop-signal watch to Qt's event loop. watchTerminationSignals opens the watch
 * without touching SIGPIPE and hands it to a SignalWatch, whose QSocketNotifier calls drain when
 * the descriptor becomes readable, so the handler runs on the GUI thread. The SignalWatch is a
 * child of the application object and releases the watch when it is deleted.
 */
#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/stop_signals.h"

namespace platform {

namespace {

// Owns the stop-signal watch; parented to the QApplication, so it goes with it.
class SignalWatch : public QObject {
public:
    SignalWatch(StopSignals* watch, TerminationHandler handler, void* context)
        : QObject(QCoreApplication::instance()), watch_(watch), handler_(handler), context_(context),
          notifier_(new QSocketNotifier(stopSignalDescriptor(watch), QSocketNotifier::Read, this))
    {
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    }

    ~SignalWatch() override
    {
        // Signals sent from now on act as they did before the watch.
        releaseStopSignals(watch_);
    }

private:
    void drain()
    {
        // Reads until takeStopSignal returns 0, so signals that queued up before the notifier
        // fired each reach the handler once.
        while (const int signalNumber = takeStopSignal(watch_))
            handler_(signalNumber, context_);
    }

    StopSignals* watch_;
    TerminationHandler handler_;
    void* context_;
    QSocketNotifier* notifier_;
};

}  // namespace

bool holdTerminationSignals()
{
    return holdStopSignals();
}

bool watchTerminationSignals(TerminationHandler handler, void* context)
{
    if (!handler || !QCoreApplication::instance())
        return false;
    StopSignals* watch = catchStopSignals(BrokenPipes::Default);
    if (!watch) {
        std::fprintf(stderr, "cannot watch SIGTERM/SIGINT/SIGHUP: %s\n", std::strerror(errno));
        return false;
    }
    // Ownership passes to the application object, checked above to exist, through the
    // constructor's parent argument.
    new SignalWatch(watch, handler, context);
    return true;
}

}  // namespace platform
