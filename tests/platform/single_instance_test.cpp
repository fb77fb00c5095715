// The single-instance channel: the private runtime folder, a hand-over byte for byte,
// taking over a socket nobody serves, a listener that is asked again while it cannot
// take paths, and a listener that never waits for a slow or malformed client.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/single_instance.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A short folder under /tmp for the sockets (their paths may not be long).
struct SocketFolder {
    std::string path;  // ends in '/'
    SocketFolder()
    {
        std::string pattern = "/tmp/brisktune-test-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern + "/";
        else
            ADD_FAILURE() << "cannot make a folder under /tmp";
    }
    ~SocketFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST(UserRuntimeFolder, IsTheRuntimeFoldersOwnOrAPrivateOneUnderTheFallback)
{
    // Under /tmp, not the build tree: the folders must stay short enough for a socket
    // wherever the project is checked out.
    SocketFolder dir;
    const std::string runtime = dir.path + "run";
    fs::create_directories(runtime);
    const std::string fallback = dir.path + "tmp";
    fs::create_directories(fallback);
    const std::string uid = std::to_string(geteuid());
    const std::string own = runtime + "/brisktune/";
    const std::string shared = fallback + "/brisktune-" + uid + "/";
    // A runtime folder too deep for a socket's path.
    std::string deep = dir.path + std::string(60, 'd') + "/" + std::string(40, 'e');
    fs::create_directories(deep);

    struct Case {
        const char* what;
        const char* runtimeDir;
        std::string expected;
    };
    const std::string slashed = runtime + "//";
    const std::string missing = dir.path + "missing";
    const Case cases[] = {
        {"the runtime folder", runtime.c_str(), own},
        {"the runtime folder with slashes", slashed.c_str(), own},
        {"none", nullptr, shared},
        {"empty", "", shared},
        {"relative", "run", shared},
        {"missing", missing.c_str(), shared},
        {"too deep for a socket", deep.c_str(), shared},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string problem;
        EXPECT_EQ(platform::userRuntimeFolder("brisktune", k.runtimeDir, fallback.c_str(), &problem), k.expected)
            << problem;
        EXPECT_EQ(modeOf(k.expected), S_IFDIR | 0700);
    }

    // An existing folder of the user's is made private; a link or a file is refused.
    ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
    std::string problem;
    EXPECT_EQ(platform::userRuntimeFolder("brisktune", nullptr, fallback.c_str(), &problem), shared) << problem;
    EXPECT_EQ(modeOf(shared), S_IFDIR | 0700);

    fs::create_directories(dir.path + "elsewhere");
    fs::create_directory_symlink(dir.path + "elsewhere", fallback + "/linked-" + uid);
    EXPECT_EQ(platform::userRuntimeFolder("linked", nullptr, fallback.c_str(), &problem), "");
    EXPECT_NE(problem.find("is not a folder"), std::string::npos) << problem;
    testsupport::writeFile(fallback + "/plain-" + uid, {'x'});
    problem.clear();
    EXPECT_EQ(platform::userRuntimeFolder("plain", nullptr, fallback.c_str(), &problem), "");
    EXPECT_NE(problem.find("is not a folder"), std::string::npos) << problem;
}

// What the listener's receiver was given, and what it answers.
struct Received {
    std::vector<std::vector<std::string>> messages;
    int refuseFirst = 0;  // answers "not now" to this many messages first
    int calls = 0;
};

bool receive(const char* const* paths, size_t count, void* context)
{
    auto* r = static_cast<Received*>(context);
    ++r->calls;
    if (r->calls <= r->refuseFirst)
        return false;
    r->messages.emplace_back(paths, paths + count);
    return true;
}

platform::InstanceSettings settingsFor(const std::string& folder, Received* received, int handOverMs = 10000,
                                       int readMs = 2000)
{
    platform::InstanceSettings s;
    s.folder = folder;
    s.socketName = "window";
    s.handOverDeadlineMs = handOverMs;
    s.readDeadlineMs = readMs;
    s.receiver = receive;
    s.context = received;
    return s;
}

// A later start, on a thread of its own while this one serves the listener; waits for
// it (handling this thread's events) and gives its result.
platform::InstanceClaim handOverFromThread(const platform::InstanceSettings& settings,
                                           const std::vector<std::string>& paths)
{
    platform::InstanceClaim claim;
    std::vector<const char*> pointers;
    for (const std::string& p : paths)
        pointers.push_back(p.c_str());
    QThread* thread =
        QThread::create([&] { claim = platform::handOverOrListen(settings, pointers.data(), pointers.size()); });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    EXPECT_TRUE(thread->wait(30000)) << "the later start did not end";
    delete thread;
    // A start that listens on its finished thread would serve nobody.
    EXPECT_NE(claim.role, platform::InstanceRole::Listening);
    if (claim.role == platform::InstanceRole::Listening)
        platform::closeInstanceChannel(claim.channel);
    return claim;
}

platform::InstanceChannel* listen(const platform::InstanceSettings& settings)
{
    const platform::InstanceClaim claim = platform::handOverOrListen(settings, nullptr, 0);
    EXPECT_EQ(claim.role, platform::InstanceRole::Listening) << claim.problem;
    return claim.channel;
}

TEST(SingleInstance, PathsArriveByteForByteAndEmptyOnesRaiseOnly)
{
    SocketFolder folder;
    Received received;
    platform::InstanceChannel* channel = listen(settingsFor(folder.path, &received));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(modeOf(folder.path + "window") & S_IFMT, static_cast<mode_t>(S_IFSOCK));

    const std::vector<std::string> paths{
        "/music/two\nlines.m4a",                     // a newline in a name
        "/music/\xff\xfe not UTF-8 \x80.aac",        // bytes that are no UTF-8
        "/music/ 'single' \"double\" \\ \xC3\xA4/",  // quotes, a backslash, a folder
        "/" + std::string(5000, 'n') + ".mp4",       // longer than PATH_MAX
    };
    platform::InstanceClaim claim = handOverFromThread(settingsFor(folder.path, nullptr), paths);
    EXPECT_EQ(claim.role, platform::InstanceRole::HandedOver) << claim.problem;
    claim = handOverFromThread(settingsFor(folder.path, nullptr), {});
    EXPECT_EQ(claim.role, platform::InstanceRole::HandedOver) << claim.problem;

    ASSERT_EQ(received.messages.size(), 2u);
    EXPECT_EQ(received.messages[0], paths);
    EXPECT_TRUE(received.messages[1].empty());

    // Closed, the socket is gone, and the next start listens itself.
    platform::closeInstanceChannel(channel);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path + "window")));
    channel = listen(settingsFor(folder.path, &received));
    platform::closeInstanceChannel(channel);
}

TEST(SingleInstance, ARelativePathIsNeverSent)
{
    SocketFolder folder;
    Received received;
    platform::InstanceChannel* channel = listen(settingsFor(folder.path, &received));
    const platform::InstanceClaim claim = handOverFromThread(settingsFor(folder.path, nullptr), {"/a.m4a", "b.m4a"});
    EXPECT_EQ(claim.role, platform::InstanceRole::Unanswered);
    EXPECT_NE(claim.problem.find("b.m4a is not an absolute path"), std::string::npos) << claim.problem;
    EXPECT_EQ(received.calls, 0);
    platform::closeInstanceChannel(channel);
}

// A socket file whose process died (or anything else in its place) is taken over.
TEST(SingleInstance, ASocketNobodyServesIsTakenOver)
{
    for (bool plainFile : {false, true}) {
        SCOPED_TRACE(plainFile ? "a plain file" : "a dead process's socket");
        SocketFolder folder;
        const std::string path = folder.path + "window";
        if (plainFile) {
            testsupport::writeFile(path, {'x'});
        } else {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
            ASSERT_EQ(::listen(fd, 1), 0);
            close(fd);
        }
        Received received;
        platform::InstanceChannel* channel = listen(settingsFor(folder.path, &received));
        ASSERT_NE(channel, nullptr);
        const platform::InstanceClaim claim = handOverFromThread(settingsFor(folder.path, nullptr), {"/x.aac"});
        EXPECT_EQ(claim.role, platform::InstanceRole::HandedOver) << claim.problem;
        ASSERT_EQ(received.messages.size(), 1u);
        EXPECT_EQ(received.messages[0], std::vector<std::string>{"/x.aac"});
        platform::closeInstanceChannel(channel);
    }
}

// A window that is starting or closing answers "not now": the later start asks again
// until it is taken, or gives up at its deadline.
TEST(SingleInstance, ALaterStartAsksAgainUntilTakenOrItsDeadline)
{
    SocketFolder folder;
    Received received;
    received.refuseFirst = 2;
    platform::InstanceChannel* channel = listen(settingsFor(folder.path, &received));
    platform::InstanceClaim claim = handOverFromThread(settingsFor(folder.path, nullptr), {"/a.m4a"});
    EXPECT_EQ(claim.role, platform::InstanceRole::HandedOver) << claim.problem;
    EXPECT_EQ(received.calls, 3);
    ASSERT_EQ(received.messages.size(), 1u);

    received.refuseFirst = 1000;
    QElapsedTimer clock;
    clock.start();
    claim = handOverFromThread(settingsFor(folder.path, nullptr, /*handOverMs=*/600), {"/b.m4a"});
    EXPECT_EQ(claim.role, platform::InstanceRole::Unanswered);
    EXPECT_NE(claim.problem.find("starting or closing"), std::string::npos) << claim.problem;
    EXPECT_GE(clock.elapsed(), 600);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(received.messages.size(), 1u);
    platform::closeInstanceChannel(channel);
}

// A raw client of the listener's socket, worked from this thread between its events.
struct RawClient {
    int fd = -1;
    explicit RawClient(const std::string& path)
    {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ADD_FAILURE() << "cannot connect: " << std::strerror(errno);
    }
    ~RawClient() { close(fd); }
    void send(const std::string& bytes) { EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // What the listener sends until it closes the connection, handling this thread's
    // events meanwhile; false when it is still open after `limitMs`.
    bool readToEnd(std::string& got, int limitMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) == 1) {
                char buffer[256];
                const ssize_t n = read(fd, buffer, sizeof(buffer));
                if (n <= 0)
                    return true;
                got.append(buffer, static_cast<size_t>(n));
            }
        }
        return false;
    }
};

std::string header(const char* magic, uint32_t size)
{
    std::string h(magic, 4);
    for (int shift = 0; shift < 32; shift += 8)
        h += static_cast<char>((size >> shift) & 0xff);
    return h;
}

// Messages that break the rules are dropped unanswered and their connections closed,
// at once, not at the read deadline.
TEST(SingleInstance, AMalformedMessageIsDroppedAtOnce)
{
    SocketFolder folder;
    Received received;
    platform::InstanceChannel* channel = listen(settingsFor(folder.path, &received, 10000, /*readMs=*/20000));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string abs = "/a.m4a";
    const Case cases[] = {
        {"another magic", header("BTHX", 0)},
        {"a size past the limit", header("BTHO", platform::kHandOverLimit + 1)},
        {"a relative path", header("BTHO", 6) + std::string("a.m4a\0", 6)},
        {"no NUL after the last path", header("BTHO", 6) + abs},
        {"an empty path", header("BTHO", 8) + abs + std::string("\0\0", 2)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RawClient client(folder.path + "window");
        client.send(k.bytes);
        std::string got;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(client.readToEnd(got, 10000)) << "the connection stayed open";
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(got, "");
    }
    EXPECT_EQ(received.calls, 0);
    platform::closeInstanceChannel(channel);
}

// Clients that send nothing, or half a message, hold nothing up: a good hand-over
// meanwhile is taken, and they are closed at the read deadline.
TEST(SingleInstance, SlowClientsHoldNothingUpAndAreClosedAtTheDeadline)
{
    SocketFolder folder;
    Received received;
    platform::InstanceChannel* channel = listen(settingsFor(folder.path, &received, 10000, /*readMs=*/700));
    RawClient silent(folder.path + "window");
    RawClient half(folder.path + "window");
    half.send(header("BTHO", 100) + "/half");
    QElapsedTimer clock;
    clock.start();

    const platform::InstanceClaim claim = handOverFromThread(settingsFor(folder.path, nullptr), {"/good.m4a"});
    EXPECT_EQ(claim.role, platform::InstanceRole::HandedOver) << claim.problem;
    ASSERT_EQ(received.messages.size(), 1u);
    EXPECT_EQ(received.messages[0], std::vector<std::string>{"/good.m4a"});

    for (RawClient* client : {&silent, &half}) {
        std::string got;
        EXPECT_TRUE(client->readToEnd(got, 10000)) << "the connection stayed open";
        EXPECT_EQ(got, "");
    }
    EXPECT_GE(clock.elapsed(), 650);
    EXPECT_EQ(received.calls, 1);
    platform::closeInstanceChannel(channel);
}

}  // namespace
