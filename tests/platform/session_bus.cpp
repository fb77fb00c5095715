/*
 * Provides a throwaway D-Bus session for tests. PrivateBus writes a session-bus configuration into
 * a fresh temporary folder, starts dbus-daemon with it and keeps the address the daemon prints.
 * DesktopListener opens a named connection to that address, subscribes to launcher Update signals
 * and, if asked, exports itself as the notification service; it records what arrives in its public
 * vectors. ScopedEnv swaps an environment variable for a scope, and waitUntil pumps the test
 * thread's events so the listener's slots can run.
 */
#include "session_bus.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace bustest {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
{
    // The old value is saved before it is overwritten. If the variable was unset, old_ stays
    // empty, so the destructor removes the variable rather than setting it to an empty string.
    if (const char* old = getenv(name))
        old_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// Passes digits, letters and -_/.* through unchanged and writes every other byte as %xx in
// lower-case hex. For example, "/tmp/a b" becomes "/tmp/a%20b".
std::string escapeAddressValue(const std::string& value)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : value) {
        // The unsigned cast makes bytes above 127 shift to a nibble from 8 to 15; a negative char
        // would sign-extend and index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            byte == '-' || byte == '_' || byte == '/' || byte == '.' || byte == '*') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

PrivateBus::PrivateBus(const std::string& socketPath)
{
    // A short path of its own: a socket's path must fit 108 bytes.
    std::string pattern = (std::filesystem::temp_directory_path() / "brisktune-bus-XXXXXX").string();
    // mkdtemp replaces XXXXXX in the buffer itself. On failure, address stays empty.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a folder for the private bus under " << pattern;
        return;
    }
    // folder_ is set only after mkdtemp succeeds, so the destructor removes nothing it did not
    // make.
    folder_ = pattern + "/";
    const std::string socket = socketPath.empty() ? folder_ + "bus" : socketPath;
    const std::string config = folder_ + "session.conf";
    {
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path="
            << escapeAddressValue(socket)
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "dbus-daemon is not installed (Debian package dbus-daemon; scripts/install-deps.sh --tests)";
        return;
    }
    // daemon_ is set before start, so the destructor cleans up even after a failed start.
    daemon_ = new QProcess;
    // What the daemon says (as root: that it may not raise its file limit) is shown
    // only when it does not start.
    daemon_->setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon as the process QProcess tracks, so terminate reaches it.
    // --print-address writes the address line to stdout.
    daemon_->start(program, {QStringLiteral("--config-file=") + QString::fromStdString(config),
                             QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    if (!daemon_->waitForStarted(10000)) {
        ADD_FAILURE() << "dbus-daemon did not start: " << daemon_->errorString().toStdString();
        return;
    }
    // The daemon prints its address once it listens.
    QDeadlineTimer deadline(10000);
    QByteArray printed;
    // Output may arrive in pieces, so it accumulates until a newline arrives, the 10 s run out, or
    // the daemon exits.
    while (!printed.contains('\n') && !deadline.hasExpired() && daemon_->state() == QProcess::Running) {
        if (daemon_->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            printed += daemon_->readAllStandardOutput();
    }
    if (!printed.contains('\n')) {
        ADD_FAILURE() << "dbus-daemon printed no address: " << printed.toStdString()
                      << daemon_->readAllStandardError().toStdString();
        return;
    }
    // Only the first line is kept, with surrounding whitespace removed.
    address = printed.left(printed.indexOf('\n')).trimmed().toStdString();
}

PrivateBus::~PrivateBus()
{
    if (daemon_) {
        if (daemon_->state() != QProcess::NotRunning) {
            daemon_->terminate();
            // The daemon gets 5 s to end after terminate before it is killed.
            if (!daemon_->waitForFinished(5000)) {
                daemon_->kill();
                daemon_->waitForFinished(5000);
            }
        }
        delete daemon_;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        // The error_code overload keeps remove_all from throwing inside a destructor.
        std::filesystem::remove_all(folder_, ignored);
    }
}

DesktopListener::DesktopListener(const std::string& address, bool notificationService) : service_(notificationService)
{
    // With no address, connectionName_ stays empty and ready_ false, so the destructor does
    // nothing.
    if (address.empty())
        return;
    // A name made from the address gives each bus its own connection, which the destructor finds
    // again by this name.
    connectionName_ = QStringLiteral("desktop listener ") + QString::fromStdString(address);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), connectionName_);
    if (!bus.isConnected()) {
        ADD_FAILURE() << "the listener cannot reach " << address << ": " << bus.lastError().message().toStdString();
        return;
    }
    // Empty service and path strings match the signal from any sender and any object path.
    if (!bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                     QStringLiteral("Update"), this, SLOT(onLauncherUpdate(QString, QVariantMap)))) {
        ADD_FAILURE() << "cannot listen for launcher entry updates";
        return;
    }
    if (service_) {
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots) ||
            !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
            ADD_FAILURE() << "cannot own org.freedesktop.Notifications: " << bus.lastError().message().toStdString();
            return;
        }
    }
    // One answered call makes sure the bus has taken the match rule sent before it.
    QDBusMessage ping =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    // The call blocks for up to 10 s.
    QDBusMessage answer = bus.call(ping, QDBus::Block, 10000);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        ADD_FAILURE() << "the private bus does not answer: " << answer.errorMessage().toStdString();
        return;
    }
    ready_ = true;
}

DesktopListener::~DesktopListener()
{
    if (connectionName_.isEmpty())
        return;
    // Constructing QDBusConnection from a name looks up the connection opened in the constructor.
    QDBusConnection bus(connectionName_);
    if (service_ && bus.isConnected()) {
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    // Disconnecting comes after unregistering, which needs the connection still open.
    QDBusConnection::disconnectFromBus(connectionName_);
}

uint DesktopListener::Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
{
    Notice n;
    // message() is valid only while a D-Bus call is being handled, so a direct call records an
    // empty signature.
    n.signature = calledFromDBus() ? message().signature() : QString();
    n.appName = appName;
    n.replacesId = replacesId;
    n.icon = icon;
    n.summary = summary;
    n.body = body;
    n.actions = actions;
    n.hints = hints;
    n.timeout = timeout;
    notices.push_back(n);
    // Returned ids start at 1 and rise by one per call.
    return ++lastId_;
}

QStringList DesktopListener::GetCapabilities()
{
    return {QStringLiteral("body")};
}

void DesktopListener::onLauncherUpdate(const QString& appUri, const QVariantMap& properties)
{
    LauncherUpdate u;
    // The path of the object that emitted the signal.
    u.path = calledFromDBus() ? message().path() : QString();
    u.appUri = appUri;
    u.properties = properties;
    updates.push_back(u);
}

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    // Wakes the wait now and then, so that the deadline is seen without events.
    QTimer tick;
    // The 20 ms tick makes WaitForMoreEvents return even when nothing else happens, so the
    // deadline is checked.
    tick.start(20);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // done() is evaluated once more, so a condition that holds right at the deadline still counts.
    return done();
}

}  // namespace bustest
