// One window per user: the local socket a running window listens on, and the later
// start that hands its paths over through it (see single_instance.h for the message).
#include "platform/single_instance.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/window_internal.h"

namespace platform {

namespace {

constexpr char kMagic[4] = {'B', 'T', 'H', 'O'};
constexpr int kHeaderBytes = 8;
constexpr char kTaken = 'Y';
constexpr char kNotNow = 'N';
// Connections served at once; more are closed as they come.
constexpr int kMostConnections = 8;
// What Qt may buffer of one connection ahead of the reader.
constexpr qint64 kReadChunk = 64 * 1024;
// The longest path a socket address holds (without its terminating NUL).
constexpr size_t kSocketPathRoom = sizeof(sockaddr_un::sun_path) - 1;
// A later start that was told "not now", or found the socket busy, tries again after this.
constexpr int kRetryPauseMs = 100;

std::string errnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

int remainingMs(const QDeadlineTimer& deadline)
{
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 1 << 30));
}

QString qtPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// True when Qt's file name encoding gives back exactly these bytes: the server is
// named by a QString.
bool survivesQt(const std::string& path)
{
    return QFile::encodeName(qtPath(path)).toStdString() == path;
}

// `path` as a folder of the user's alone: made with mode 0700 when missing; an
// existing one must be a real folder owned by the user and is given mode 0700.
bool makePrivateFolder(std::string path, std::string* problem)
{
    // Without its trailing '/', so that a link in its place is not followed.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *problem = errnoText("cannot make " + path);
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *problem = errno == ENOTDIR || errno == ELOOP ? path + " is not a folder" : errnoText("cannot open " + path);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        *problem = errnoText("cannot read " + path);
    } else if (info.st_uid != ::geteuid()) {
        *problem = path + " belongs to another user";
        ok = false;
    } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        *problem = errnoText("cannot make " + path + " private");
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool usableRuntimeDir(const std::string& folder)
{
    struct stat info {};
    return !folder.empty() && folder[0] == '/' && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Takes the lock file, trying until `deadline`: the lock is only ever held for a
// connection attempt and the taking over of the socket.
bool lockWithin(int fd, const QDeadlineTimer& deadline)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

void unlock(int fd)
{
    ::flock(fd, LOCK_UN);
}

// The message for `paths`, or "" with `problem` set when they cannot be sent.
bool buildMessage(const char* const* paths, size_t count, QByteArray& message, std::string* problem)
{
    QByteArray payload;
    for (size_t i = 0; i < count; ++i) {
        const char* path = paths[i];
        if (!path || path[0] != '/') {
            *problem = std::string(path ? path : "(null)") + " is not an absolute path";
            return false;
        }
        payload.append(path, static_cast<qsizetype>(std::strlen(path) + 1));
        if (static_cast<size_t>(payload.size()) > kHandOverLimit) {
            *problem = "too many paths to hand over at once";
            return false;
        }
    }
    const uint32_t size = static_cast<uint32_t>(payload.size());
    message = QByteArray(kMagic, 4);
    for (int shift = 0; shift < 32; shift += 8)
        message.append(static_cast<char>((size >> shift) & 0xff));
    message.append(payload);
    return true;
}

// Sends the message over a connected socket and reads the answer: kTaken, kNotNow,
// or 0 (with `problem`) when none came before `deadline`.
char exchange(QLocalSocket& socket, const QByteArray& message, const QDeadlineTimer& deadline, std::string* problem)
{
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remainingMs(deadline))) {
            *problem = "the paths could not be sent: " + socket.errorString().toStdString();
            return 0;
        }
    }
    while (socket.bytesAvailable() < 1) {
        if (socket.state() != QLocalSocket::ConnectedState || !socket.waitForReadyRead(remainingMs(deadline))) {
            *problem = socket.error() == QLocalSocket::SocketTimeoutError || deadline.hasExpired()
                           ? std::string("it did not answer")
                           : "it did not answer: " + socket.errorString().toStdString();
            return 0;
        }
    }
    char answer = 0;
    socket.getChar(&answer);
    return answer;
}

}  // namespace

// The listening side. Its connections are children of it; the lock file stays open
// for the channel's life and is taken only while the socket is removed at the end.
struct InstanceChannel : public QObject {
    InstanceChannel(const InstanceSettings& settings, int lock)
        : server(this), socketPath(settings.folder + settings.socketName), lockFd(lock),
          readDeadlineMs(settings.readDeadlineMs), receiver(settings.receiver), context(settings.context)
    {
        server.setMaxPendingConnections(kMostConnections);
        QObject::connect(&server, &QLocalServer::newConnection, this, [this] { acceptConnections(); });
    }
    ~InstanceChannel() override
    {
        if (lockFd >= 0)
            ::close(lockFd);
    }

    void acceptConnections();

    QLocalServer server;
    std::string socketPath;
    int lockFd;
    int readDeadlineMs;
    HandOverReceiver receiver;
    void* context;
};

namespace {

// One connection to the listener: reads one message as it arrives (never waiting
// for it), within the read deadline and the size limit, answers it and ends.
class Connection : public QObject {
public:
    Connection(InstanceChannel* channel, QLocalSocket* socket) : QObject(channel), channel_(channel), socket_(socket)
    {
        socket_->setParent(this);
        socket_->setReadBufferSize(kReadChunk);
        deadline_.setSingleShot(true);
        QObject::connect(&deadline_, &QTimer::timeout, this, [this] { drop(); });
        QObject::connect(socket_, &QLocalSocket::readyRead, this, [this] { read(); });
        QObject::connect(socket_, &QLocalSocket::disconnected, this, [this] { drop(); });
        deadline_.start(channel->readDeadlineMs);
        read();
    }

private:
    void read()
    {
        if (done_)
            return;
        while (socket_->bytesAvailable() > 0) {
            const qint64 wanted = std::min<qint64>(expected_ - message_.size(), kReadChunk);
            message_.append(socket_->read(wanted));
            if (message_.size() == kHeaderBytes && expected_ == kHeaderBytes && !readHeader())
                return drop();
            if (message_.size() == expected_)
                return answer();
        }
        if (socket_->state() != QLocalSocket::ConnectedState)
            drop();
    }

    // The header names the message and the payload's size; a size past the limit
    // ends the connection before anything of the payload is kept.
    bool readHeader()
    {
        if (std::memcmp(message_.constData(), kMagic, 4) != 0)
            return false;
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= static_cast<uint32_t>(static_cast<unsigned char>(message_[4 + i])) << (8 * i);
        if (size > kHandOverLimit)
            return false;
        expected_ = kHeaderBytes + static_cast<qint64>(size);
        return true;
    }

    // Every path absolute and ended by its NUL, or nothing is taken.
    void answer()
    {
        done_ = true;
        deadline_.stop();
        std::vector<const char*> paths;
        const char* data = message_.constData();
        for (qint64 at = kHeaderBytes; at < message_.size();) {
            const void* end = std::memchr(data + at, '\0', static_cast<size_t>(message_.size() - at));
            if (!end || data[at] != '/')
                return drop();
            paths.push_back(data + at);
            at = static_cast<const char*>(end) - data + 1;
        }
        const bool taken = channel_->receiver && channel_->receiver(paths.data(), paths.size(), channel_->context);
        socket_->putChar(taken ? kTaken : kNotNow);
        // The answer is a byte, which the socket's buffer always takes; a client that
        // never closes its end is closed after the deadline.
        socket_->disconnectFromServer();
        deadline_.start(channel_->readDeadlineMs);
    }

    void drop()
    {
        if (dropped_)
            return;
        dropped_ = true;
        done_ = true;
        deadline_.stop();
        socket_->abort();
        deleteLater();
    }

    InstanceChannel* channel_;
    QLocalSocket* socket_;
    QTimer deadline_;
    QByteArray message_;
    qint64 expected_ = kHeaderBytes;
    bool done_ = false;
    bool dropped_ = false;
};

}  // namespace

void InstanceChannel::acceptConnections()
{
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        int open = 0;
        for (QObject* child : children())
            open += dynamic_cast<Connection*>(child) ? 1 : 0;
        if (open >= kMostConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Connection(this, socket);
    }
}

std::string userRuntimeFolder(const char* appName, const char* runtimeDir, const char* fallbackRoot,
                              std::string* problem)
{
    std::string ignored;
    std::string& why = problem ? *problem : ignored;
    std::string runtime = runtimeDir ? runtimeDir : "";
    while (runtime.size() > 1 && runtime.back() == '/')
        runtime.pop_back();
    const std::string own = runtime + "/" + appName + "/";
    if (usableRuntimeDir(runtime) && own.size() + kSocketNameRoom <= kSocketPathRoom && survivesQt(own)) {
        if (makePrivateFolder(own, &why))
            return own;
        return "";
    }
    std::string root = fallbackRoot ? fallbackRoot : "/tmp";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const std::string shared = root + "/" + appName + "-" + std::to_string(::geteuid()) + "/";
    if (shared.size() + kSocketNameRoom > kSocketPathRoom || !survivesQt(shared)) {
        why = shared + " is too long a path for a socket";
        return "";
    }
    return makePrivateFolder(shared, &why) ? shared : "";
}

InstanceClaim handOverOrListen(const InstanceSettings& settings, const char* const* paths, size_t count)
{
    InstanceClaim claim;
    QByteArray message;
    if (!buildMessage(paths, count, message, &claim.problem)) {
        claim.role = InstanceRole::Unanswered;
        return claim;
    }
    const std::string socketPath = settings.folder + settings.socketName;
    if (settings.socketName.empty() || socketPath.size() > kSocketPathRoom || !survivesQt(socketPath)) {
        claim.problem = socketPath + " cannot name a socket";
        return claim;
    }
    const QString name = qtPath(socketPath);
    const std::string lockPath = socketPath + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        claim.problem = errnoText("cannot open " + lockPath);
        return claim;
    }

    const QDeadlineTimer deadline(settings.handOverDeadlineMs);
    std::string problem = "it did not answer";
    bool toldNotNow = false;
    for (;;) {
        if (!lockWithin(lockFd, deadline)) {
            problem = "another start kept " + lockPath + " locked";
            break;
        }
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(std::max(remainingMs(deadline), 1))) {
            const QLocalSocket::LocalSocketError error = socket.error();
            if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError) {
                // Nobody serves the socket (none was made, or its process died without
                // removing it): this process takes it over.
                QLocalServer::removeServer(name);
                auto* channel = new InstanceChannel(settings, lockFd);
                const bool listening = channel->server.listen(name);
                unlock(lockFd);
                if (!listening) {
                    claim.problem =
                        "cannot listen on " + socketPath + ": " + channel->server.errorString().toStdString();
                    delete channel;  // closes the lock file
                    return claim;
                }
                claim.role = InstanceRole::Listening;
                claim.channel = channel;
                return claim;
            }
            unlock(lockFd);
            problem = "cannot connect to " + socketPath + ": " + socket.errorString().toStdString();
        } else {
            unlock(lockFd);
            const char answer = exchange(socket, message, deadline, &problem);
            if (answer == kTaken) {
                ::close(lockFd);
                claim.role = InstanceRole::HandedOver;
                return claim;
            }
            if (answer == kNotNow)
                toldNotNow = true;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(static_cast<unsigned long>(std::min(kRetryPauseMs, remainingMs(deadline))));
    }
    ::close(lockFd);
    claim.role = InstanceRole::Unanswered;
    claim.problem = toldNotNow ? "it is starting or closing" : problem;
    return claim;
}

void closeInstanceChannel(InstanceChannel* channel)
{
    if (!channel)
        return;
    // A start that finds the socket unserved takes it over under the lock; removing it
    // under the lock too keeps this removal from undoing a take-over.
    const bool locked = lockWithin(channel->lockFd, QDeadlineTimer(2000));
    channel->server.close();
    if (locked)
        unlock(channel->lockFd);
    delete channel;
}

void bringToFront(WindowHandle window)
{
    QWidget* w = widgetOf(window);
    if (!w)
        return;
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    // Offscreen windows have no stacking order (its plugin would only warn).
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        w->raise();
    w->activateWindow();
}

}  // namespace platform
