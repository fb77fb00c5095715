// A desktop session's D-Bus for one test: a private dbus-daemon that the test starts
// and stops, and a listener on it that plays the desktop: the notification service
// (org.freedesktop.Notifications, recording every Notify call) and a dock that records
// the launcher entry's Update signals (com.canonical.Unity.LauncherEntry). The program
// under test is pointed at the bus through DBUS_SESSION_BUS_ADDRESS (ScopedEnv).
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QProcess;

namespace bustest {

// Sets (or, with nullopt, removes) an environment variable for the object's life and
// puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A D-Bus address value with the bytes D-Bus wants escaped written %XX.
std::string escapeAddressValue(const std::string& value);

// dbus-daemon (Debian package dbus-daemon) with a configuration of its own: a session
// bus on a new socket that activates no services, so nothing of the machine's desktop
// can answer on it. `socketPath` names the socket; by default it lies in a private
// folder made for the bus. The daemon ends, and the folder goes, with the object.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& socketPath = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The bus's address as the daemon printed it; empty when it did not start (the
    // constructor has then failed the test, saying why).
    std::string address;

private:
    std::string folder_;  // the private folder, ends in '/'
    QProcess* daemon_ = nullptr;
};

// One Notify call as the notification service received it.
struct Notice {
    QString signature;  // of the call's arguments
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

// One launcher entry Update signal as a dock received it.
struct LauncherUpdate {
    QString path;  // the sender's object path
    QString appUri;
    QVariantMap properties;
};

// The desktop on a private bus: a connection of its own that records the launcher
// entry's Update signals and, when asked, owns org.freedesktop.Notifications and
// records its Notify calls. Calls and signals arrive through the event loop of the
// test's thread (which the program's own pumps run too).
class DesktopListener : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    DesktopListener(const std::string& address, bool notificationService);
    ~DesktopListener() override;

    // True when connected, listening and (if asked) owning the service name.
    bool ready() const { return ready_; }

    std::vector<Notice> notices;
    std::vector<LauncherUpdate> updates;

public slots:
    // The notification service's methods (org.freedesktop.Notifications).
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();

private slots:
    void onLauncherUpdate(const QString& appUri, const QVariantMap& properties);

private:
    QString connectionName_;
    bool service_ = false;
    bool ready_ = false;
    uint lastId_ = 0;
};

// Runs the test thread's events until `done` holds or `limitMs` has passed; the result
// of `done` at the end. Waits for events without spinning.
bool waitUntil(const std::function<bool()>& done, int limitMs = 10000);

}  // namespace bustest
