#include "platform/desktop_notify.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include "platform/window_internal.h"

namespace platform {

namespace {

// A value inside a D-Bus address: bytes other than [-0-9A-Za-z_/.*] are written %XX.
QString escapedAddressValue(const QByteArray& value)
{
    QString out;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            byte == '-' || byte == '_' || byte == '/' || byte == '.' || byte == '*')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(static_cast<uint>(byte), 2, 16, QLatin1Char('0'));
    }
    return out;
}

// The session bus's address, or "" when the session has none. libdbus would start a
// bus of its own (dbus-launch) when neither is there; the program never wants that.
QString sessionBusAddress()
{
    const QByteArray named = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return QString::fromUtf8(named);
    // systemd's user session keeps the bus here, also for programs that were started
    // without the variable.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return QString();
    const QByteArray socket = runtime + "/bus";
    struct stat status {};
    if (stat(socket.constData(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != getuid())
        return QString();
    return QStringLiteral("unix:path=") + escapedAddressValue(socket);
}

// The connection to the session bus, made by the first message and kept by Qt under a
// name of its address (so a process whose session bus changes reaches the new one).
// Not connected when there is no bus or it cannot be reached.
QDBusConnection sessionBus()
{
    const QString address = sessionBusAddress();
    if (address.isEmpty())
        return QDBusConnection(QString());
    return QDBusConnection::connectToBus(address, QStringLiteral("brisktune session bus ") + address);
}

// "org.example.Program.desktop" less its ".desktop".
QString desktopEntryName(const char* desktopFileId)
{
    QString name = fromUtf8(desktopFileId);
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return name;
}

// The launcher entry's signal: the desktop entry's address and the properties that change.
void sendLauncherUpdate(const char* desktopFileId, const QVariantMap& properties)
{
    QDBusConnection bus = sessionBus();
    if (!bus.isConnected() || !desktopFileId || !*desktopFileId)
        return;
    // The path only has to be the program's own; listeners take every Update signal.
    QString element = fromUtf8(desktopFileId);
    for (QChar& c : element)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = QLatin1Char('_');
    QDBusMessage update =
        QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/") + element,
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    update << QStringLiteral("application://") + fromUtf8(desktopFileId) << properties;
    bus.send(update);
}

}  // namespace

bool isActiveWindow(WindowHandle window)
{
    QWidget* widget = widgetOf(window);
    return widget && widget->isWindow() && widget->isVisible() && !widget->isMinimized() && widget->isActiveWindow();
}

void notifyDesktop(const char* applicationName, const char* iconName, const char* desktopFileId, const char* text)
{
    QDBusConnection bus = sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    const QString entry = desktopEntryName(desktopFileId);
    if (!entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    // app_name, replaces_id (none), app_icon, summary, body, actions, hints, expire_timeout
    // (-1: as the desktop likes). The answer, the notification's id, is not waited for.
    notify << fromUtf8(applicationName) << 0u << fromUtf8(iconName) << fromUtf8(text) << QString() << QStringList()
           << hints << -1;
    bus.send(notify);
}

void showLauncherProgress(const char* desktopFileId, double fraction)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), std::clamp(fraction, 0.0, 1.0));
    properties.insert(QStringLiteral("progress-visible"), true);
    sendLauncherUpdate(desktopFileId, properties);
}

void hideLauncherProgress(const char* desktopFileId)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("progress-visible"), false);
    sendLauncherUpdate(desktopFileId, properties);
}

}  // namespace platform
