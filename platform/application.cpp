// The one QApplication of a process: made by startGui, deleted by stopGui.
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/application.h"
#include "platform/window_internal.h"

namespace platform {

namespace {

bool hasValue(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The window systems to try, best first, with offscreen last: Qt aborts the process
// when the one platform it was given cannot be reached (a stale DISPLAY, a Wayland
// session without the Qt plugin), but falls back along a list.
QByteArray platformChoices(const QByteArray& asked)
{
    QByteArray choices = asked;
    if (choices.isEmpty()) {
        if (hasValue("DISPLAY"))
            choices = "xcb";
        if (hasValue("WAYLAND_DISPLAY"))
            choices += choices.isEmpty() ? "wayland" : ";wayland";
    }
    return choices + ";offscreen";
}

const char* displayName()
{
    if (hasValue("DISPLAY"))
        return std::getenv("DISPLAY");
    return hasValue("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
}

}  // namespace

bool offscreenRequested()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform && std::strcmp(platform, "offscreen") == 0;
}

bool displayAvailable()
{
    return !offscreenRequested() && (hasValue("DISPLAY") || hasValue("WAYLAND_DISPLAY"));
}

bool startGui(int& argc, char** argv, const GuiOptions& options)
{
    if (QCoreApplication::instance())
        return false;
    const bool offscreen = options.offscreen || !displayAvailable();
    const bool hadChoice = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", offscreen ? QByteArray("offscreen") : platformChoices(asked));
    auto* app = new QApplication(argc, argv);
    if (!offscreen) {
        // Qt has read its choice; programs started from here get the user's own.
        if (hadChoice)
            qputenv("QT_QPA_PLATFORM", asked);
        else
            qunsetenv("QT_QPA_PLATFORM");
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            std::fprintf(stderr, "%s: cannot reach the display %s; start it from a desktop session.\n",
                         options.applicationName ? options.applicationName : "This program", displayName());
            delete app;
            return false;
        }
    }
    if (options.applicationName)
        QApplication::setApplicationName(QString::fromUtf8(options.applicationName));
    // Windows are hidden and destroyed by their programs; nothing quits behind them.
    QApplication::setQuitOnLastWindowClosed(false);
    // The bare "Windows" look is Qt's fallback when the desktop names no style.
    const QString style = app->style() ? app->style()->name() : QString();
    if (style.isEmpty() || style.compare(QStringLiteral("windows"), Qt::CaseInsensitive) == 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    return true;
}

void setDesktopEntry(const char* desktopFileName)
{
    QString name = QString::fromUtf8(desktopFileName ? desktopFileName : "");
    if (name.endsWith(QStringLiteral(".desktop")))
        name.chop(8);
    QGuiApplication::setDesktopFileName(name);
}

void stopGui()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Dialogs left for deletion go first, so that their destruction happens while
    // the application they belong to still exists.
    deleteDialogsMarked(kDestroyedProperty);
    delete app;
}

bool guiRunning()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace platform
